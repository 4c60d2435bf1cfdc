#include "enrollment/login.h"

#include "async/shield.h"
#include "async/terminal.h"
#include "cli/commands/commands.h"
#include "cli/print/enrollment.h"
#include "cli/print/errors.h"
#include "enrollment/error.h"
#include "logging/breakaway.h"
#include "platform/console.h"
#include "platform/launch.h"

namespace tavrin::cli {
namespace {

void open_browser(std::string_view url) {
  platform::err_line("\nIf the browser does not open, visit this URL:\n  {}\n", url);
  try {
    platform::open_url_with_handler(url, logging::log_breakaway);
  } catch (const IoError&) {
    // The user has the URL.
  }
}

}  // namespace

Task<int> run_command(Login options) {
  // Ctrl-C, or any other stop, stops the login: it ends at its next wait, once a step that changes
  // the user's files has run to its end, and says so.
  const async::Interrupt interrupt;
  if (refuse_in_key_mode("`tavrin login` is for cert mode. You are enrolled in key mode — your SSH "
                         "key is the credential, so there is nothing to sign in to. Run `tavrin "
                         "up` directly.")) {
    co_return exit_failure;
  }
  enrollment::LoginRequest request{.provisioner = options.provisioner,
                                   .open_browser = open_browser};
  try {
    request.settings = enrollment::load_login_settings();
  } catch (const Error& error) {
    co_return print_config_read_error(error.message());
  }
  try {
    const auto report =
        co_await async::unless_stopped(enrollment::login(std::move(request)), interrupt.wait());
    if (!report) throw enrollment::identity_failure(identity::IdentityError::user_cancelled());
    print_signed_in(*report);
    co_return exit_success;
  } catch (const Error& error) {
    co_return print_error_chain("sign-in", error);
  }
}

}  // namespace tavrin::cli
