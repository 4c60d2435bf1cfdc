#include "base/panic.h"
#include "cli/run.h"
#include "git_commit.h"
#include "platform/environment.h"

int main(int argc, char** argv) try {
  return tavrin::cli::run(tavrin::platform::start_process(argc, argv), TAVRIN_GIT_COMMIT);
} catch (...) {
  tavrin::panic_on_exception();
}
