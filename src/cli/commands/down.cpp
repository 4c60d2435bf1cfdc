#include "base/json.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/print/results.h"
#include "cli/session.h"
#include "config/state_file.h"
#include "platform/console.h"
#include "sandbox/container/lifecycle.h"

namespace tavrin::cli {

using platform::err_line;

Task<int> run_command(Down options) {
  if (!config_dir_or_report()) co_return exit_failure;
  const auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  const auto container = co_await require_active_workspace(
      *opened,
      {.command = "down", .allowed = opened->session->allowed_verbs().stop, .json = options.json});
  if (!container) co_return container.error();

  try {
    co_await config::save_desired_state(opened->paths.config_dir, config::DesiredState::Stopped);
  } catch (const config::TavrinTomlError& error) {
    co_return print_error(
        fmt::format("tavrin down: could not record the workspace as stopped: {}\n"
                    "       refusing to stop it, so it isn't silently restarted next launch.",
                    error));
  }

  const bool was_running = container->state == sandbox::ContainerState::Running;
  const std::string_view state = state_name(container->state);
  if (was_running) {
    err_line("[container] stopping {} ({}, state {})", container->id, container->name, state);
    try {
      co_await stop_container(*opened->session, container->id);
    } catch (const Error& error) {
      co_return print_error_chain("tavrin down", error);
    }
  } else {
    err_line("[container] {} ({}) already stopped (state {}); skipping", container->id,
             container->name, state);
  }

  const Json stopped{{"container_id", container->id},
                     {"container_name", container->name},
                     {"was_running", was_running}};
  print_stopped(options.json,
                {{"containers", Json::array({stopped})},
                 {"count", 1},
                 {"outcome", "stopped"},
                 {"principal", opened->principal}},
                *container, was_running);
  co_return exit_success;
}

}  // namespace tavrin::cli
