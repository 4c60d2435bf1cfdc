#include "base/version.h"
#include "git_commit.h"
#include "platform/console.h"
#include "platform/environment.h"

int main(int argc, char** argv) {
  tavrin::platform::start_process(argc, argv);
  tavrin::platform::out_line("tavrin {}", tavrin::program_version());
}
