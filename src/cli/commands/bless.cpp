#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/session.h"
#include "config/state_file.h"
#include "platform/console.h"
#include "sandbox/select/candidate.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {

using platform::out_line;

Task<int> run_command(Bless options) {
  const auto directory = config_dir_or_report();
  if (!directory) co_return exit_failure;
  if (options.show) {
    out_line("{}", config::load_blessed_workspace(*directory).value_or("no active workspace"));
    co_return exit_success;
  }
  if (options.clear) {
    const bool cleared = co_await config::clear_blessed_workspace(*directory);
    out_line("{}", cleared ? "cleared active workspace" : "no active workspace to clear");
    co_return exit_success;
  }

  const auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  const auto chosen = co_await choose_and_bless(*opened->session, *directory, options.selector);
  if (chosen.state == sandbox::ContainerState::Running) {
    co_await record_desired_state(*directory, config::DesiredState::Running);
  }
  out_line("blessed active workspace: {}", describe_candidate(chosen));
  co_return exit_success;
}

}  // namespace tavrin::cli
