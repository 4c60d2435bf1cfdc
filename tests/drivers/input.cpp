// Reads standard input as the commands of one process do.
//
//   bearers     asks twice at once for the bearer that the parent hands down, and prints "held"
//               or "none" for each
//   late        waits in vain for a bearer, then asks a question and prints the answer

#include "async/race.h"
#include "async/runtime.h"
#include "async/terminal.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "sandbox/gateway/handoff.h"

using namespace tavrin;

namespace {

Task<std::string> ask_for_bearer() {
  const auto state = co_await sandbox::gateway_bearer_for_process(true);
  co_return state && state->held ? "held" : "none";
}

Task<> bearers() {
  const auto [first, second] = co_await async::join(ask_for_bearer(), ask_for_bearer());
  platform::out_line("{}\n{}", first, second);
}

Task<> late() {
  platform::out_line("{}", co_await ask_for_bearer());
  platform::err_line("continue?");
  platform::out_line("{}", (co_await async::read_input_line()).value_or("(end)"));
}

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string> args = platform::start_process(argc, argv);
  async::Runtime runtime;
  runtime.run(args.at(1) == "bearers" ? bearers() : late());
} catch (const Error& error) {
  platform::err_line("error: {}", error);
  return 1;
}
