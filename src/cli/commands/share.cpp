#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/session.h"
#include "logging/redaction.h"
#include "platform/console.h"
#include "share/password.h"
#include "share/rules.h"
#include "share/serve.h"

namespace tavrin::cli {
namespace {

Secret announce_new_password() {
  Secret password = share::generate_share_password();
  logging::register_secret(password.expose());
  platform::err_line("[share] using password: {}", password.expose());
  return password;
}

}  // namespace

Task<int> run_command(Share options) {
  if (const auto rule = options.password.and_then(share::check_password)) {
    co_return print_error(fmt::format("invalid --password: {}", *rule));
  }
  if (const auto rule = options.user.and_then(share::check_user)) {
    co_return print_error(fmt::format("invalid --user: {}", *rule));
  }
  const bool generated = !options.password;
  Secret password = generated ? announce_new_password() : Secret(std::move(*options.password));

  if (!config_dir_or_report()) co_return exit_failure;
  auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  co_await share::serve_share({.password = std::move(password),
                               .config_dir = opened->paths.config_dir,
                               .user = options.user},
                              std::move(opened->session),
                              {.port = options.port, .mapping_hint = generated});
  co_return exit_failure;
}

}  // namespace tavrin::cli
