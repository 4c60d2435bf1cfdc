/*
 * Holds the work that the tray runs in the background: the status probe, the Codex check, the log
 * export and the housekeeping. The first two start a child command, feed its input, read its
 * output and wait for its end at the same time, all under a limit, and turn the outcome into a
 * value for the controller. When the limit passes they end the child before they answer. The
 * housekeeping loop has no result and repeats for as long as its task lives.
 */
#include "gui/menubar/jobs.h"

#include <array>

#include "async/blocking.h"
#include "async/race.h"
#include "async/spawn.h"
#include "base/json.h"
#include "base/text.h"
#include "gui/menubar/codex_verdict.h"
#include "gui/menubar/host.h"
#include "gui/runner/supervise.h"
#include "logging/breakaway.h"
#include "logging/export.h"
#include "logging/sweep.h"
#include "platform/launch.h"
#include "sandbox/gateway/child_bearer.h"

namespace tavrin::gui {
namespace {

constexpr std::chrono::seconds probe_limit = 45s;
constexpr Duration housekeeping_interval = 60s;

/// The check ends by itself within its limit, unless a token that it rotated is still being stored.
constexpr Duration codex_wait_limit = codex_check_limit + stop_grace;

StatusSnapshot probe_failure(std::string detail, std::string_view error_output = "") {
  logging::emit_error_record(menubar_log_target, "probe_failed",
                             {{"detail", detail}, {"stderr", error_output}});
  return StatusSnapshot::failure(std::move(detail));
}

StatusSnapshot interpret(std::string_view output, std::string_view error_output) {
  try {
    const Json report = parse_json(trim(decode_lossy(output)), RepeatedKeys::KeepLast);
    return read_status_report(report, wall_now());
  } catch (const Error&) {
    // Output that is no valid report lands here, be it empty, broken JSON or JSON that cannot be
    // read as a status. The error output then supplies the message.
    const std::string text = decode_lossy(error_output);
    return probe_failure(failure_detail(text), text);
  }
}

/// The exit code is not looked at: a report is a report.
Task<StatusSnapshot> read_probe(async::Child& child, Secret input, const async::Event& stopping) {
  try {
    // All four must run together. A child that fills one pipe blocks until someone reads it, so
    // reading one after the other, or waiting for the exit first, could hang. Results keep the
    // order of the arguments: 0 is the output and 1 the error output.
    const auto ended =
        co_await async::join(async::read_to_end(*child.output), async::read_to_end(*child.error),
                             feed_input(child, std::move(input)), wait_or_stop(child, stopping));
    co_return interpret(std::get<0>(ended), std::get<1>(ended));
  } catch (const IoError& error) {
    co_return probe_failure(fmt::format("wait for `tavrin status`: {}", error));
  }
}

std::optional<std::string> export_and_reveal(const logging::LogLocation& logs) {
  // Indexed by the kind of the `ExportError`, so the order must match that enum: kind 1 gives
  // "could not create the export file: …".
  constexpr std::array steps{"create the export directory", "create the export file",
                             "write the export"};
  // Declared outside the `try`, so that the handler can still name the archive when just opening
  // the folder failed.
  logging::ExportOutcome outcome;
  try {
    logging::log_writer_barrier();
    outcome = logging::export_log_archive(logs);
    platform::reveal_file_in_explorer(outcome.path, logging::log_breakaway);
    return outcome.note;
  } catch (const logging::ExportError& error) {
    return fmt::format("could not {}: {}", steps.at(std::to_underlying(error.kind())), error);
  } catch (const IoError& error) {
    return fmt::format("exported to {} but could not open it: {}", outcome.path, error);
  }
}

}  // namespace

Task<StatusSnapshot> probe_status(Spawner spawner, const async::Event& stopping) {
  // Both outlive the `try`. `started` tells the handler which step failed: still empty, the
  // command could not be made; filled, it could not be run. `child` must still be there to be
  // ended after a timeout.
  std::optional<ChildCommand> started;
  std::optional<async::Child> child;
  try {
    started = spawner({"status", "--json"});
    // Set before the child is created, since `read_probe` reads from both pipes.
    started->command.output = started->command.error = platform::Stdio::Pipe;
    child.emplace(started->command);
  } catch (const IoError& error) {
    co_return StatusSnapshot::failure(
        fmt::format("{}: {}", started ? "run `tavrin status`" : "locate tavrin binary", error));
  }
  auto status = co_await async::with_timeout(
      probe_limit, read_probe(*child, std::move(started->input), stopping));
  if (status) co_return std::move(*status);
  // `read_probe` has been given up by now, so nothing else would end the child.
  co_await end_child(*child);
  co_return probe_failure(
      fmt::format("no response from `tavrin status` after {}s — if a keychain "
                  "prompt is waiting for approval, grant it and try again",
                  probe_limit.count()));
}

Task<CodexState> check_codex(Spawner spawner, const async::Event& stopping) {
  try {
    auto [command, input] = spawner({"check-codex"});
    command.output = platform::Stdio::Pipe;
    async::Child child(command);
    // Longer than the command's own limit by the grace, so that the command can normally report
    // the timeout itself and this wait is the fallback.
    const auto ended = co_await async::with_timeout(
        codex_wait_limit,
        async::join(async::read_to_end(*child.output), feed_input(child, std::move(input)),
                    wait_or_stop(child, stopping)));
    if (!ended) {
      co_await end_child(child);
      co_return CodexState::TimedOut;
    }
    // Index 2 is the exit and index 0 the output, after the order in the join above.
    co_return read_codex_verdict(std::get<2>(*ended).success(), std::get<0>(*ended));
  } catch (const IoError&) {
    co_return CodexState::CheckFailed;
  }
}

Task<std::optional<std::string>> export_logs(logging::LogLocation logs) {
  return async::run_unbounded([logs = std::move(logs)] { return export_and_reveal(logs); });
}

Task<> keep_house() {
  // Lives outside the loop, so a warm-up may last longer than the round that spawned it.
  async::TaskGroup warm_ups;
  while (true) {
    // Spawned and not awaited, so a slow warm-up does not hold up the sweep.
    warm_ups.spawn(sandbox::warm_child_bearer());
    // Asked anew in each round; without a log location the sweep is skipped and the warm-ups go
    // on.
    if (const auto logs = logging::log_location()) {
      co_await async::run_blocking([folder = logs->directory] { logging::sweep_log_dir(folder); });
    }
    // The pause begins after the sweep, so a sweep of 5 s makes the rounds 65 s apart.
    co_await async::sleep(housekeeping_interval);
  }
}

}  // namespace tavrin::gui
