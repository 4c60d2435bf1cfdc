#pragma once

#include <string>

#include "async/blocking.h"
#include "async/task.h"
#include "base/error.h"
#include "base/path.h"
#include "platform/files.h"

// A file is replaced by writing and flushing "<file>.tavrin-tmp" and renaming that over it, so a
// reader, a power cut or a cancelled caller finds the old content or the new. Writers in all
// processes take turns by locking the file's folder, which is created if need be. A caller that
// gives a `give_up` ends its wait for a folder that another process holds with `async::GaveUp`
// when that ends first, and the file is left as it was.
namespace tavrin::config {

/// Reads as the system's error does, and knows the folder or file that failed.
class ReplaceError : public IoError {
 public:
  ReplaceError(const IoError& error, Path path) : IoError(error), path_(std::move(path)) {}

  const Path& path() const { return path_; }

 private:
  Path path_;
};

/// For a file of ours. `Owner` gives it the access list of a private key, as OpenSSH wants of a
/// file that it reads, whichever list its folder hands down.
Task<> write_file_atomic(Path target, std::string contents,
                         platform::Readers readers = platform::Readers::Default,
                         async::GiveUp give_up = {});

/// For a file of the user's: a symbolic link stays and its target is replaced, and the file keeps
/// its permissions. A new one is private.
Task<> replace_user_file(Path target, std::string contents, async::GiveUp give_up = {});

}  // namespace tavrin::config
