// Opens a session log in TAVRIN_LOG_DIR and does one thing with it: hold, sweep, export or panic.

#include "logging/log.h"

#include <thread>

#include "base/error.h"
#include "logging/export.h"
#include "logging/redaction.h"
#include "logging/setup.h"
#include "logging/sweep.h"
#include "platform/console.h"
#include "platform/environment.h"

using namespace tavrin;

int main(int argc, char** argv) {
  const std::string action = platform::start_process(argc, argv).at(1);
  logging::init_logging({.surface = action});
  // Registered before the first entry is written, since that entry's password field and the
  // message thrown below both hold this value.
  logging::register_secret("hunter2hunter2");
  logging::Logger("tavrin::test").info("started", {{"password", "hunter2hunter2"}});

  const logging::LogLocation logs = *logging::log_location();
  if (action == "hold") platform::read_input_line();
  if (action == "sweep") logging::sweep_log_dir(logs.directory);
  if (action == "export") platform::out_line("{}", export_log_archive(logs).path.filename());
  // An exception that leaves a thread's function ends the process through std::terminate, so join
  // does not return and no destructor in main runs.
  if (action == "panic") std::thread([] { throw Error("lost hunter2hunter2"); }).join();
}
