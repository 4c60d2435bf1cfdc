#include "bridge/bridge.h"

#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/session.h"

namespace tavrin::cli {

Task<int> run_command(Bridge options) {
  if (!config_dir_or_report()) co_return exit_failure;
  auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  co_await bridge::serve_bridge(std::move(*opened), options.user, options.port);
  co_return exit_success;
}

}  // namespace tavrin::cli
