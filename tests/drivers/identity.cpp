// The retained session and the user's key, as later commands use them.
//
//   stored           prints the slot's record, or "none"
//   store RECORD     replaces it
//   redeem STEP...   prints a token for each step: "cached", "fresh", or "dropped", which gives up
//                    at the first line of input
//   provisioners     prints their names
//   tighten KEY      prints OpenSSH's complaint, if any, and then tightens the key's permissions

#include <span>

#include "async/race.h"
#include "async/runtime.h"
#include "async/terminal.h"
#include "config/paths.h"
#include "enrollment/enroll_cert.h"
#include "identity/profile/key_permissions.h"
#include "identity/token/retained_session.h"
#include "identity/token/store.h"
#include "platform/console.h"
#include "platform/environment.h"

using namespace tavrin;
using platform::out_line;

namespace {

Task<> redeem(std::span<const std::string> steps) {
  const auto access = co_await identity::open_retained_session(config::enrolled_profile_paths());
  for (const std::string& step : steps) {
    auto token = step == "fresh" ? access.refresh_access_token() : access.access_token();
    if (step == "dropped") {
      const auto outcome = co_await async::race(std::move(token), async::read_input_line());
      out_line("{}", outcome.index() == 1 ? "dropped" : "too late");
    } else {
      out_line("{}", (co_await token).token.expose());
    }
  }
}

Task<> run(std::string_view command, std::span<const std::string> args) {
  if (command == "stored") {
    const auto stored = co_await identity::load_token();
    out_line("{}", stored ? identity::serialize_stored_token(*stored).expose() : "none");
  } else if (command == "store") {
    co_await identity::save_token(identity::parse_stored_token(args[0]));
  } else if (command == "provisioners") {
    out_line("{}", fmt::join(co_await enrollment::post_enroll_check(), " "));
  } else if (command == "tighten") {
    out_line("{}", (co_await identity::check_key_permissions(args[0])).value_or("accepted"));
    co_await identity::tighten_key_permissions(args[0]);
  } else {
    co_await redeem(args);
  }
}

}  // namespace

int main(int argc, char** argv) try {
  const std::vector<std::string> args = platform::start_process(argc, argv);
  async::Runtime().run(run(args.at(1), std::span(args).subspan(2)));
} catch (const Error& error) {
  platform::err_line("error: {}", error);
  return 1;
}
