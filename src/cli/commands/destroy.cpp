#include "async/terminal.h"
#include "base/json.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/print/results.h"
#include "cli/session.h"
#include "config/state_file.h"
#include "platform/console.h"
#include "sandbox/container/lifecycle.h"
#include "sandbox/select/candidate.h"

namespace tavrin::cli {
namespace {

using platform::err_line;
using sandbox::WorkspaceContainer;

/// Says why not.
Task<bool> may_destroy(WorkspaceContainer container, Destroy options) {
  if (options.yes) co_return true;
  if (options.json || !platform::is_terminal(platform::StandardStream::Input)) {
    print_error(
        "`tavrin destroy` is unrecoverable: pass --yes to skip the confirmation when running "
        "non-interactively");
    co_return false;
  }
  const bool confirmed = co_await confirm_destroy(container);
  if (!confirmed) err_line("aborted; nothing was destroyed");
  co_return confirmed;
}

Task<> forget_workspace(Path config_dir, WorkspaceContainer container) {
  try {
    for (const std::string& selector : std::array{container_label(container), container.id}) {
      if (co_await config::clear_workspace_if_blessed(config_dir, selector)) {
        err_line("[tavrin] cleared active workspace (its container was destroyed)");
      }
    }
  } catch (const config::TavrinTomlError&) {
    // A selector that matches nothing is ignored, so it may as well stay.
  }
}

}  // namespace

Task<int> run_command(Destroy options) {
  if (!config_dir_or_report()) co_return exit_failure;
  const auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  const auto container = co_await require_active_workspace(
      *opened, {.command = "destroy",
                .allowed = opened->session->allowed_verbs().destroy,
                .json = options.json});
  if (!container) co_return container.error();
  if (!co_await may_destroy(*container, options)) co_return exit_failure;

  err_line("[container] destroying {} ({}, state {})", container->id, container->name,
           state_name(container->state));
  try {
    co_await destroy_container(*opened->session, container->id);
  } catch (const Error& error) {
    co_return print_error_chain("tavrin destroy", error);
  }
  // It is gone from the host: a stop now waits until tavrin.toml no longer names it, and the user
  // has been told.
  const async::Interrupt reporting;
  co_await forget_workspace(opened->paths.config_dir, *container);

  const Json destroyed{{"container_id", container->id}, {"container_name", container->name}};
  print_destroyed(options.json,
                  {{"containers", Json::array({destroyed})},
                   {"count", 1},
                   {"outcome", "destroyed"},
                   {"principal", opened->principal}},
                  *container);
  co_return exit_success;
}

}  // namespace tavrin::cli
