#include "base/json.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/print/results.h"
#include "cli/session.h"
#include "platform/console.h"
#include "sandbox/container/bring_up.h"
#include "sandbox/select/candidate.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {
namespace {

using platform::err_line;
using sandbox::BouncerSession;
using sandbox::ReadyContainer;

void progress(const std::string& line) { err_line("{}", line); }

Task<> record_as_running(const BouncerSession& opened, std::string container_id) {
  try {
    co_await bless_selector(*opened.session, opened.paths.config_dir, container_id);
  } catch (const Error& error) {
    err_line("[tavrin] warning: could not record active workspace: {}", error);
  }
  co_await record_desired_state(opened.paths.config_dir, config::DesiredState::Running);
}

Task<int> bring_up(const BouncerSession& opened, sandbox::WorkspaceResolution found, bool json) {
  using enum sandbox::UpStep;
  sandbox::RemoteSession& session = *opened.session;
  const sandbox::UpPlan plan = plan_up(found, session.allowed_verbs());
  if (plan.withheld_verb) co_return report_verb_disabled(json, *plan.withheld_verb);
  if (plan.step == Choose) {
    co_return print_error(sandbox::list_candidates(
        "no active workspace, and `tavrin up` will not adopt a container it did not create.\n"
        "Run `tavrin bless` to choose one of:",
        found.candidates));
  }
  ReadyContainer ready;
  if (plan.step == Reuse) {
    ready = co_await reuse_container(session, *found.active, opened.principal, progress);
  } else {
    ready = co_await create_container(session, opened.principal, progress);
  }
  co_await record_as_running(opened, ready.container_id);
  print_container_ready(json,
                        {{"container_id", ready.container_id},
                         {"container_name", ready.container_name},
                         {"principal", ready.principal},
                         {"state", state_name(ready.state)}},
                        ready);
  co_return exit_success;
}

}  // namespace

Task<int> run_command(Up options) {
  if (!config_dir_or_report()) co_return exit_failure;
  const auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  try {
    auto found = co_await resolve_workspace(*opened->session, opened->paths.config_dir);
    co_return co_await bring_up(*opened, std::move(found), options.json);
  } catch (const Error& error) {
    co_return print_error_chain("tavrin up", error);
  }
}

}  // namespace tavrin::cli
