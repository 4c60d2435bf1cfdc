#include "cli/run.h"

#include "async/race.h"
#include "async/runtime.h"
#include "async/tcp.h"
#include "async/terminal.h"
#include "cli/commands/commands.h"
#include "cli/grammar/parse.h"
#include "cli/grammar/syntax.h"
#include "cli/print/errors.h"
#include "cli/start_logging.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/console_events.h"
#include "platform/job.h"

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

Task<> stop_request() {
  co_await async::stop_requested();
  logging::emit_info_record("tavrin", "stop_requested");
  // A command that listens for Ctrl-C, as a login does, ends as it would on Ctrl-C: it is stopped,
  // and ends at its next wait once the shielded step that it may be in has run to its end. One
  // that listens for nothing is cancelled where it waits, and its shielded steps still finish.
  co_await async::interrupt();
  // While the command still holds its connections: it lets go of them as it is cancelled.
  async::reset_accepted_connections();
}

/// When the tray stops a command, or its console closes, or the session ends, the steps that it
/// shields still finish, such as storing a refresh token that the provider has just rotated; a kill
/// would lose it.
Task<int> heeding_stop_requests(Task<int> command) {
  const auto ended = co_await async::race(std::move(command), stop_request());
  if (ended.index() == 0) co_return std::get<0>(ended);
  co_return exit_failure;
}

int dispatch(const auto& options) {
  platform::stop_on_console_close();
  // These run until stopped, however that happens, and their children must end with them.
  using Command = std::remove_cvref_t<decltype(options)>;
  if constexpr (std::same_as<Command, Bridge> || std::same_as<Command, Share>) {
    join_job_object(command_name(options));
  }
  // Any command may be between a rotated refresh token and its storing when the session ends.
  const platform::SessionEndWatch watch;
  return async::Runtime().run(heeding_stop_requests(run_command(options)));
}

int execute(const Cli& cli, const logging::SessionHeader& header) {
  if (cli.gitversion) {
    platform::out_line("{}", header.git_commit);
    return exit_success;
  }
  try {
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
