#include "cli/run.h"

#include "async/race.h"
#include "async/runtime.h"
#include "async/shield.h"
#include "async/tcp.h"
#include "async/terminal.h"
#include "async/timer.h"
#include "cli/commands/commands.h"
#include "cli/deed.h"
#include "cli/grammar/parse.h"
#include "cli/grammar/syntax.h"
#include "cli/print/errors.h"
#include "cli/start_logging.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/console_events.h"
#include "platform/job.h"
#include "platform/stop_request.h"

namespace tavrin::cli {
namespace {

void join_job_object(std::string_view surface) {
  try {
    platform::create_kill_on_close_job();
  } catch (const IoError& error) {
    logging::emit_info_record("tavrin::win_job", "job_object_unavailable",
                              {{"surface", surface}, {"detail", error}});
  }
}

int report_surface_failure(std::string_view surface, const Error& error) {
  logging::emit_error_record("tavrin", "gui_error",
                             {{"failed_surface", surface}, {"error", error}});
  return print_error(fmt::format("{} failed: {}", surface, error));
}

int dispatch(const std::derived_from<Window> auto& options) {
  const std::string_view surface = command_name(options);
  platform::detach_console();
  join_job_object(surface);
  try {
    run_command(options);
    return exit_success;
  } catch (const Error& error) {
    return report_surface_failure(surface, error);
  }
}

enum class Stop { Asked, CtrlC };

/// Ctrl-C, or a stop that the tray asks for, or a closed console or terminal, or the session's end.
Task<Stop> stop_comes() {
  const auto stop = co_await async::race(async::stop_requested(), async::ctrl_c());
  co_return stop.index() == 0 ? Stop::Asked : Stop::CtrlC;
}

/// For the one who pressed Ctrl-C; a stop from the tray or from Windows has no one to read it.
Task<> tell_what_a_stop_waits_for() {
  co_await async::sleep(1s);
  if (const auto step = async::longest_shielded_step()) {
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(step->at_most).count();
    platform::err_line("Ctrl-C: stopping once {} (at most {} s)", step->finishing, seconds);
  }
  co_await async::forever();
}

Task<> stop(std::optional<Stop>& heard, async::TaskHandle& telling) {
  heard = co_await stop_comes();
  if (heard == Stop::CtrlC) telling = async::spawn(tell_what_a_stop_waits_for());
  logging::emit_info_record("tavrin", heard == Stop::CtrlC ? "interrupted" : "stop_requested");
  // A command that listens for a stop, as a login does, is stopped: it ends at its next wait once
  // the shielded step that it may be in has run to its end. One that listens for nothing is
  // cancelled where it waits.
  co_await async::interrupt();
  // While the command still holds its connections: it lets go of them as it is cancelled.
  async::reset_accepted_connections();
}

struct Ending {
  int status = exit_failure;
  bool interrupted = false;
};

/// However a command is stopped, the steps that it shields finish first, such as storing a refresh
/// token that the provider has just rotated: ending the process in one would lose the user's
/// sign-in.
Task<Ending> heeding_stops(Task<int> command) {
  async::TaskHandle telling;
  std::optional<Stop> stopped;
  const auto ended = co_await async::race(std::move(command), stop(stopped, telling));
  // A deed that the command has done, it has said, or says now.
  co_await pay_owed_telling();
  co_await async::shielded_steps_ended();
  if (ended.index() == 0) co_return {.status = std::get<0>(ended)};
  // Ended by Ctrl-C as it would have been had it not waited, so that a script stops as well.
  co_return {.interrupted = stopped == Stop::CtrlC};
}

int dispatch(const auto& options) {
  platform::stop_on_console_close();
  // These run until stopped, however that happens, and their children must end with them.
  using Command = std::remove_cvref_t<decltype(options)>;
  if constexpr (std::same_as<Command, Bridge> || std::same_as<Command, Share>) {
    join_job_object(command_name(options));
  }
  Ending ending;
  {
    // Any command may be between a rotated refresh token and its storing when the session ends.
    const platform::SessionEndWatch watch;
    ending = async::Runtime().run(heeding_stops(run_command(options)));
  }
  if (ending.interrupted) platform::end_as_interrupted();
  return ending.status;
}

/// A window is closed as a window is; a command heeds Ctrl-C and every other stop from its start.
void heed_stops_in_a_command(const CliCommand& command) {
  std::visit(
      []<typename T>(const T&) {
        if constexpr (!std::derived_from<T, Window>) {
          async::hear_ctrl_c();
          async::listen_for_stop_requests();
        }
      },
      command);
}

int execute(const Cli& cli, const logging::SessionHeader& header) {
  if (cli.gitversion) {
    platform::out_line("{}", header.git_commit);
    return exit_success;
  }
  try {
    heed_stops_in_a_command(cli.command);
    start_logging(cli, header);
    return std::visit([](const auto& options) { return dispatch(options); }, cli.command);
  } catch (const Error& error) {
    return print_error(error.message());
  }
}

}  // namespace

int run(const std::vector<std::string>& args, const std::string& git_commit) {
  std::variant<Cli, Answer> parsed;
  try {
    parsed = parse_command_line(args);
  } catch (const Error& error) {
    print_error(error.message());
    return exit_usage;
  }
  if (const auto* answer = std::get_if<Answer>(&parsed)) {
    platform::write_out(answer->text);
    return exit_success;
  }
  return execute(std::get<Cli>(parsed), {.git_commit = git_commit, .argv = args});
}

}  // namespace tavrin::cli
