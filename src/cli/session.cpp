/*
 * Carries out the steps that commands share before and after their work on the host: opening a
 * session, finding the active container and recording the desired state. Expected failures are
 * reported here and come back as an empty optional or an exit status, so a caller just stops
 * without printing again. Progress and errors go to stderr.
 */
#include "cli/session.h"

#include "cli/print/errors.h"
#include "config/state_file.h"
#include "platform/console.h"
#include "sandbox/select/candidate.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {

Task<std::optional<sandbox::BouncerSession>> open_session_for_command() {
  try {
    sandbox::BouncerSession opened = co_await sandbox::open_bouncer_session();
    platform::err_line("[tavrin] principal: {}", opened.principal);
    platform::err_line("[tavrin] container host: {}", opened.enrollment.host_address);
    co_return opened;
  } catch (const config::ProfileError& error) {
    // Handlers are tried in order, so this one stands before the general one to add the hint about
    // enrolling.
    print_config_read_error(error.message());
  } catch (const Error& error) {
    print_error(error.message());
  }
  co_return std::nullopt;
}

SessionFacts session_facts(const sandbox::BouncerSession& opened,
                           std::optional<openssh::CertValidity> cert) {
  return {.principal = opened.principal,
          .cert = cert,
          .permissions = opened.session->session_permissions()};
}

// `opened` is held by reference across a wait, so the caller must keep it alive until the task
// ends.
Task<std::expected<sandbox::WorkspaceContainer, int>> require_active_workspace(
    const sandbox::BouncerSession& opened, WorkspaceNeed need) {
  // Checked first, so a verb that the host disables is refused before any workspace is looked up.
  if (!need.allowed) co_return std::unexpected(report_verb_disabled(need.json, need.command));
  try {
    const auto [kind, active, candidates] =
        co_await resolve_workspace(*opened.session, opened.paths.config_dir);
    if (active) co_return *active;
    if (candidates.empty()) {
      report_no_container(need.json, session_facts(opened), need.command);
      // Nothing to work on counts as success: `down` without a container exits with 0. Several
      // candidates with none active exit with 1, since the user has to choose.
      co_return std::unexpected(exit_success);
    }
    co_return std::unexpected(print_error(sandbox::list_candidates(
        fmt::format("no active workspace to {}.\nRun `tavrin bless` to choose one of:",
                    need.command),
        candidates)));
  } catch (const Error& error) {
    co_return std::unexpected(print_error(fmt::format("tavrin {}: {}", need.command, error)));
  }
}

Task<> record_desired_state(Path config_dir, config::DesiredState desired) {
  try {
    // Only a `TavrinTomlError` becomes a warning, as the container has its new state already; any
    // other exception reaches the awaiting command.
    co_await config::save_desired_state(config_dir, desired);
  } catch (const config::TavrinTomlError& error) {
    platform::err_line("[tavrin] warning: could not record the workspace as {}: {}",
                       desired == config::DesiredState::Running ? "running" : "stopped", error);
  }
}

}  // namespace tavrin::cli
