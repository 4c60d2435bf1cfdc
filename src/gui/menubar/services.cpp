/*
 * Keeps the bridge and the share running as child processes and follows what they print. `runs_`
 * holds the children that run now, while `records_` outlives an exit, so that the backoff goes on
 * from one run to the next. An exit or a failed probe only schedules a restart; the owner asks
 * whether one is due and then calls `start_missing`. Stopping clears both maps.
 */
#include "gui/menubar/services.h"

#include "bridge/link_report.h"
#include "logging/log.h"
#include "logging/redaction.h"
#include "share/password.h"
#include "share/ready_line.h"

namespace tavrin::gui {
namespace {

constexpr auto healthy_run = 60s;

}  // namespace

void Services::start_missing() {
  if (!runs_.contains(RunnerOp::Bridge)) {
    // The last report came from the bridge that is gone and says nothing about the new one.
    forget_link();
    start(RunnerOp::Bridge, {"bridge"});
  }
  if (!runs_.contains(RunnerOp::Share)) {
    // Made once and kept over restarts of the share; `stop` drops it.
    if (share_password_.empty()) share_password_ = share::generate_share_password();
    // Registered before the child gets it, so that the log's redaction knows it from the start.
    logging::register_secret(share_password_.expose());
    start(RunnerOp::Share, {"share", "--password", std::string(share_password_.expose())});
  }
}

void Services::start(RunnerOp op, std::vector<std::string> args) {
  records_[op].started_at = host_.wall_now();
  runs_[op] = host_.start_child(op, std::move(args));
}

void Services::stop() {
  // Asked for before `runs_` is cleared and before the share is told to stop.
  if (runs_.contains(RunnerOp::Share)) host_.start_unmount();
  host_.stop_child(RunnerOp::Bridge);
  host_.stop_child(RunnerOp::Share);
  runs_.clear();
  records_.clear();
  share_password_ = {};
  share_user_.clear();
}

bool Services::on_event(const RunnerEvent& event) {
  const auto run = runs_.find(event.op);
  // Drops late events of a child that was stopped or replaced, whose run no longer matches.
  if (run == runs_.end() || run->second != event.run) return false;
  if (const auto* output = std::get_if<RunnerEvent::Output>(&event.report)) {
    // True only for a report that the link is up; every other event gives false.
    if (event.op == RunnerOp::Bridge) return read_link_report(output->line);
    read_ready_line(output->line);
  } else {
    const auto* exited = std::get_if<RunnerEvent::Exited>(&event.report);
    on_exit(event.op, exited ? exited->code : std::nullopt);
  }
  return false;
}

bool Services::read_link_report(std::string_view line) {
  const auto report = bridge::read_link_report(line);
  if (report) link_ = report == bridge::LinkReport::Up ? LinkState::Up : LinkState::Down;
  return report == bridge::LinkReport::Up;
}

void Services::read_ready_line(std::string_view line) {
  if (const auto user = share::read_ready_user(line)) share_user_ = *user;
}

void Services::on_exit(RunnerOp op, std::optional<int> code) {
  runs_.erase(op);
  ServiceRecord& record = records_[op];
  // The exchange stands first so that the exit is counted whatever the other conditions say. Only
  // the first exit since a good probe can start the backoff anew: after a run of 90 seconds it
  // does, after one of 20 it goes on from the attempts so far.
  const bool ran_well = !std::exchange(record.exit_counted, true) && record.started_at &&
                        host_.wall_now() - *record.started_at >= healthy_run;
  if (ran_well && !record.restart.is_scheduled()) record.restart = {};
  schedule_restart(op, "service_exit", code);
}

void Services::on_probe_result(bool failed) {
  for (auto& [op, record] : records_) {
    if (failed) {
      schedule_restart(op, "probe_failed", std::nullopt);
    } else {
      // A good probe ends the recovery but leaves the backoff alone.
      record.exit_counted = false;
    }
  }
}

void Services::schedule_restart(RunnerOp op, std::string_view cause, std::optional<int> code) {
  Backoff& restart = records_[op].restart;
  // An exit and a failed probe close together thus lead to one restart, and count as one attempt.
  if (restart.is_scheduled()) return;
  const std::chrono::seconds delay = restart.schedule(host_.now());
  logging::emit_info_record(menubar_log_target, "services_restart_scheduled",
                            {{"op", op_name(op)},
                             {"cause", cause},
                             {"exit_code", code},
                             {"attempt", restart.attempts()},
                             {"delay_secs", delay.count()}});
}

bool Services::restart_is_due() const {
  return std::ranges::any_of(
      records_, [&](const auto& entry) { return entry.second.restart.is_due(host_.now()); });
}

bool Services::is_recovering() const {
  return std::ranges::any_of(records_, [](const auto& entry) {
    // A restarted service still counts as recovering until a probe has succeeded.
    return entry.second.exit_counted || entry.second.restart.is_scheduled();
  });
}

void Services::unschedule_restarts() {
  for (auto& [op, record] : records_) record.restart.unschedule();
}

}  // namespace tavrin::gui
