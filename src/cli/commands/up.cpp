#include "base/json.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/print/results.h"
#include "cli/session.h"
#include "platform/console.h"
#include "sandbox/container/lifecycle.h"
#include "sandbox/container/provision.h"
#include "sandbox/select/candidate.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {
namespace {

using platform::err_line;
using sandbox::BouncerSession;
using sandbox::ReadyContainer;

void progress(const std::string& line) { err_line("{}", line); }

/// A container that has served the user so far comes up even without the two servers.
Task<ReadyContainer> reuse(const BouncerSession& opened, sandbox::WorkspaceContainer container) {
  sandbox::RemoteSession& session = *opened.session;
  ReadyContainer ready =
      co_await ensure_container_running(session, container, opened.principal, progress);
  try {
    co_await provision_sftp_server(session, container.id, progress);
  } catch (const Error& error) {
    err_line(
        "[container] warning: could not provision sftp-server ({}); file transfer over `tavrin "
        "bridge` will not work",
        error);
  }
  try {
    co_await provision_smbd(session, container.id, progress);
  } catch (const Error& error) {
    err_line("[container] warning: could not provision smbd ({}); `tavrin share` will not work",
             error);
  }
  co_return ready;
}

Task<ReadyContainer> create(const BouncerSession& opened) {
  sandbox::RemoteSession& session = *opened.session;
  ReadyContainer ready = co_await create_or_adopt_container(session, opened.principal, progress);
  co_await provision_sftp_server(session, ready.container_id, progress);
  co_await provision_smbd(session, ready.container_id, progress);
  co_return ready;
}

Task<> record_as_running(const BouncerSession& opened, std::string container_id) {
  try {
    co_await bless_selector(*opened.session, opened.config_dir, container_id);
  } catch (const Error& error) {
    err_line("[tavrin] warning: could not record active workspace: {}", error);
  }
  co_await record_desired_state(opened.config_dir, config::DesiredState::Running);
}

Task<int> bring_up(const BouncerSession& opened, sandbox::WorkspaceResolution found, bool json) {
  const auto allowed = opened.session->allowed_verbs();
  ReadyContainer ready;
  if (found.active) {
    if (found.active->state != sandbox::ContainerState::Running && !allowed.start) {
      co_return report_verb_disabled(json, "start");
    }
    ready = co_await reuse(opened, *found.active);
  } else if (found.candidates.empty()) {
    if (!allowed.up) co_return report_verb_disabled(json, "up");
    ready = co_await create(opened);
  } else {
    co_return print_error(sandbox::list_candidates(
        "no active workspace, and `tavrin up` will not adopt a container it did not create.\n"
        "Run `tavrin bless` to choose one of:",
        found.candidates));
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
    auto found = co_await resolve_workspace(*opened->session, opened->config_dir);
    co_return co_await bring_up(*opened, std::move(found), options.json);
  } catch (const Error& error) {
    co_return print_error_chain("tavrin up", error);
  }
}

}  // namespace tavrin::cli
