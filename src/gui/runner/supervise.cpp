#include "gui/runner/supervise.h"

#include "async/race.h"
#include "gui/runner/output_lines.h"
#include "gui/runner/pace.h"
#include "logging/log.h"
#include "platform/job.h"
#include "platform/stop_request.h"

namespace tavrin::gui {
namespace {

constexpr std::string_view log_target = "tavrin::runner";

Task<> read_child_stream(const Run& run, async::ByteReader& pipe, std::string_view stream) {
  OutputLines lines(pipe);
  while (auto line = co_await lines.next()) {
    logging::emit_info_record(
        log_target, "child_output",
        {{"op", op_name(run.op)}, {"stream", stream}, {"line", hide_sign_in_values(*line)}});
    run.report(RunnerEvent::Output{std::move(*line)});
    co_await wait_for_room(run.events);
  }
}

Task<> kill_tree(async::Child& child) {
  try {
    if (const auto command = platform::tree_kill_command(child.id())) {
      async::Child killer(*command);
      if ((co_await killer.wait()).success()) co_return;
    }
  } catch (const IoError&) {
    // The descendants are left to the job.
  }
  child.kill();
}

Task<std::optional<int>> exit_code(async::Child& child, const async::Event& stop) {
  try {
    co_return (co_await wait_or_stop(child, stop)).code;
  } catch (const IoError&) {
    co_return std::nullopt;
  }
}

Task<> watch(const Run& run, async::Child& child, ChildCommand started) {
  const Instant start = async::now();
  const std::string_view op = op_name(run.op);
  logging::emit_info_record(
      log_target, "child_spawn",
      {{"op", op}, {"child_pid", child.id()}, {"argv", started.command.args}});
  run.report(RunnerEvent::Output{"$ " + describe_command(started.command)});

  const std::optional<int> code = std::get<0>(
      co_await async::join(exit_code(child, run.stop), feed_input(child, std::move(started.input)),
                           read_child_stream(run, *child.output, "stdout"),
                           read_child_stream(run, *child.error, "stderr")));

  logging::emit_info_record(log_target, "child_exit",
                            {{"op", op},
                             {"child_pid", child.id()},
                             {"code", code},
                             {"ms", (async::now() - start) / 1ms}});
  run.report(RunnerEvent::Exited{code});
}

}  // namespace

/// A child that is asked first can finish what it must, such as storing a refresh token that the
/// provider has just rotated.
Task<> end_child(async::Child& child) {
  // A request by id could reach whatever process has the id of one that has been reaped.
  if (child.has_ended()) co_return;
  if (platform::ask_to_stop(child.id()) && co_await async::with_timeout(stop_grace, child.wait())) {
    co_return;
  }
  co_await kill_tree(child);
}

Task<platform::ExitStatus> wait_or_stop(async::Child& child, const async::Event& stop) {
  if ((co_await async::race(child.wait(), stop.wait())).index() == 1) co_await end_child(child);
  co_return co_await child.wait();
}

Task<> supervise_child(const Run& run, const Spawner& spawner, Arguments args) {
  std::optional<ChildCommand> started;
  std::optional<async::Child> child;
  try {
    started = spawner(std::move(args));
    started->command.output = started->command.error = platform::Stdio::Pipe;
    child.emplace(started->command);
  } catch (const IoError& error) {
    run.report(
        RunnerEvent::Failed{started ? fmt::format("spawn {}: {}", started->command.program, error)
                                    : fmt::format("current_exe: {}", error)});
    co_return;
  }
  co_await watch(run, *child, std::move(*started));
}

}  // namespace tavrin::gui
