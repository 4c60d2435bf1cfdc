#include "support/support.h"

#include "async/timer.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/random.h"

namespace tavrin::test {

Task<> settle() { return async::sleep(1ns); }

TempDir::TempDir()
    : path_(platform::temp_dir() / ("tavrin-é-" + platform::random_alphanumeric(8))) {
  platform::create_directories(path_);
}

TempDir::~TempDir() { platform::remove_tree(path_); }

Path child_program() {
  const Path own = platform::executable_path();
  return (own.parent_path() / "driver_child").with_extension(own.extension());
}

}  // namespace tavrin::test
