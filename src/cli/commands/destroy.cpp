#include "async/race.h"
#include "async/shield.h"
#include "base/json.h"
#include "cli/commands/commands.h"
#include "cli/deed.h"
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

bool still_named(const Path& config_dir, const WorkspaceContainer& container) {
  try {
    const auto blessed = config::load_blessed_workspace(config_dir);
    return blessed == container_label(container) || blessed == container.id;
  } catch (const config::TavrinTomlError&) {
    return false;
  }
}

/// What the command says once the host has destroyed the container.
struct Destroyed {
  WorkspaceContainer container;
  std::string principal;
  bool json = false;
};

void print(const Destroyed& destroyed) {
  const WorkspaceContainer& container = destroyed.container;
  const Json entry{{"container_id", container.id}, {"container_name", container.name}};
  print_destroyed(destroyed.json,
                  {{"containers", Json::array({entry})},
                   {"count", 1},
                   {"outcome", "destroyed"},
                   {"principal", destroyed.principal}},
                  container);
}

/// A process that holds the configuration folder may never let go, as one stopped with Ctrl-Z,
/// so a stop gives it this long: within the five seconds or so that Windows gives a closed console
/// or a logoff, and the tray's grace.
constexpr Duration forgetting_once_stopped = 3s;

/// For a destroy stopped once the host has destroyed the container. A stale entry in tavrin.toml
/// names a container that the host no longer lists, so the next `up` makes a new one.
Task<> tell_destroyed(Path config_dir, Destroyed destroyed) {
  const auto forgotten = co_await async::shield(
      {"tavrin.toml forgets the destroyed container", forgetting_once_stopped},
      async::with_timeout(forgetting_once_stopped,
                          forget_workspace(config_dir, destroyed.container)));
  // A write that the lock let begin just before the time was up finishes first.
  co_await async::shielded_steps_ended();
  if (!forgotten && still_named(config_dir, destroyed.container)) {
    err_line(
        "[tavrin] warning: another process holds {}, so tavrin.toml names the destroyed container "
        "until the next `tavrin up`",
        config_dir);
  }
  print(destroyed);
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
  const Destroyed destroyed{
      .container = *container, .principal = opened->principal, .json = options.json};
  // It is gone from the host, and the user hears of it however the command ends. Without a stop
  // tavrin.toml forgets it once the folder's lock is granted, however long that takes.
  owe_telling(tell_destroyed(opened->paths.config_dir, destroyed));
  co_await forget_workspace(opened->paths.config_dir, *container);
  told();
  print(destroyed);
  co_return exit_success;
}

}  // namespace tavrin::cli
