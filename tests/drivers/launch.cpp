// launch URL: joins a job, opens the link, starts the programs "attached" and "independent" as
// their names say, and waits.

#include "platform/launch.h"

#include "logging/breakaway.h"
#include "platform/environment.h"
#include "platform/job.h"

using namespace tavrin;

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::start_process(argc, argv);
  platform::create_kill_on_close_job();
  platform::open_url_with_handler(args.at(1), logging::log_breakaway);
  platform::spawn_with_breakaway({.program = "independent"}, logging::log_breakaway).detach();
  platform::Process({.program = "attached"}).wait();
}
