// Runs its arguments as a child process and passes the outcome on. Ctrl-C ends it with status 130.

#include "async/child.h"
#include "async/race.h"
#include "async/runtime.h"
#include "async/terminal.h"
#include "platform/console.h"
#include "platform/environment.h"

using namespace tavrin;

namespace {

Task<int> run(platform::Command command) {
  const auto outcome = co_await async::race(async::run_process(command), async::ctrl_c());
  const auto* ended = std::get_if<async::ProcessOutput>(&outcome);
  if (!ended) co_return 130;
  platform::write_out(ended->output);
  platform::write_err(ended->error);
  co_return ended->status.code.value_or(255);
}

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string> args = platform::start_process(argc, argv);
  async::hear_ctrl_c();
  return async::Runtime().run(run({.program = args.at(1), .args = {args.begin() + 2, args.end()}}));
} catch (const Error& error) {
  platform::err_line("error: {}", error);
  return 127;
}
