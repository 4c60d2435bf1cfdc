/*
 * Carries out the controller's requests with real processes and jobs, and brings their results
 * back to the window's thread. Jobs run on `runner_` and put a closure with their result into
 * `events_`; `deliver_events` then runs it against the controller. The queue is shared, so a job
 * or a sender can hold it without holding the host. Windows and the unmount are separate
 * processes, outside the runner.
 */
#include "gui/menubar/desktop_host.h"

#include "config/autostart.h"
#include "config/state_file.h"
#include "gui/handoff.h"
#include "gui/menubar/jobs.h"
#include "gui/settings.h"
#include "logging/breakaway.h"
#include "platform/launch.h"

namespace tavrin::gui {
namespace {

using Events = std::shared_ptr<WindowQueue<DesktopHost::Event>>;

// The job is awaited while the closure is being built, so nothing is queued before the result is
// there. The closure owns the result, and `report` sees the controller only when the queue is
// delivered.
template <typename Result>
Task<> pass_result_on(Task<Result> job, Events events, auto report) {
  events->send(
      [report, result = co_await job](Controller& controller) { report(controller, result); });
}

platform::Process spawn_gui_child(Arguments args) {
  return platform::spawn_with_breakaway(own_command(std::move(args)), logging::log_breakaway);
}

}  // namespace

DesktopHost::DesktopHost(Window& window, Theme theme)
    : window_(window),
      theme_(theme),
      events_(std::make_shared<WindowQueue<Event>>(window.waker())),
      runner_(window.waker(), own_command_with_bearer) {
  runner_.spawn(keep_house);
}

DesktopHost::~DesktopHost() { shut_down(); }

void DesktopHost::shut_down() {
  // The destructor calls this again after an explicit shutdown; the exchange makes the second call
  // do nothing.
  if (std::exchange(shut_down_, true)) return;
  // Detached so that the windows outlive the tray; only the runner's children are stopped.
  for (auto& [command, process] : windows_) std::move(process).detach();
  logging::emit_info_record(menubar_log_target, "quit", {{"children_reaped", runner_.shut_down()}});
}

std::function<void()> DesktopHost::sender_of(Event event) const {
  // Captures the queue and not `this`, so the function may outlive the host. It sends a copy of
  // the event and can be called repeatedly.
  return [events = events_, event = std::move(event)] { events->send(event); };
}

void DesktopHost::deliver_events(Controller& controller) {
  for (const RunnerEvent& event : runner_.take_events()) controller.on_runner_event(event);
  for (const Event& event : events_->take_all()) event(controller);
}

bool DesktopHost::sandbox_was_left_running() const {
  return config::workspace_desired_state() == config::DesiredState::Running;
}

bool DesktopHost::take_wizard_handoff() { return handoff_.take(); }

RunId DesktopHost::start_child(RunnerOp op, Arguments args) {
  // Children, probes and Codex checks draw on one counter, so no two of them share an id. The
  // first is 1.
  runner_.start(op, ++last_run_, std::move(args));
  return last_run_;
}

// A superseded job runs to its end: killing it could lose a token that it has just renewed.
template <typename Result>
RunId DesktopHost::start_job(Task<Result> (*job)(Spawner, const async::Event&),
                             void (Controller::*report)(RunId, Result)) {
  // The id is fixed here, on the caller's side, and travels with the result. That is how the
  // controller tells the answer it waits for from that of a superseded job.
  runner_.spawn_with_child(
      [job, report, run = ++last_run_, events = events_](const async::Event& stopping) {
        return pass_result_on(job(own_command_with_bearer, stopping), events,
                              [report, run](Controller& controller, const Result& result) {
                                (controller.*report)(run, result);
                              });
      });
  return last_run_;
}

RunId DesktopHost::start_probe() { return start_job(probe_status, &Controller::on_probe_result); }

RunId DesktopHost::start_codex_check() {
  return start_job(check_codex, &Controller::on_codex_result);
}

void DesktopHost::start_unmount() {
  try {
    // Detached and unknown to the runner, so the unmount can go on after the tray has quit, and no
    // event reports its end.
    spawn_gui_child({"unmount"}).detach();
  } catch (const IoError&) {
    // The services stop all the same.
  }
}

bool DesktopHost::start_export() {
  const auto logs = logging::log_location();
  if (!logs) return false;
  logging::emit_info_record(menubar_log_target, "ui", {{"action", "export_logs"}});
  // No `RunId` is needed, since the controller lets just one export run at a time.
  runner_.spawn([logs = *logs, events = events_] {
    return pass_result_on(export_logs(logs), events, std::mem_fn(&Controller::on_export_end));
  });
  return true;
}

void DesktopHost::open_window(Arguments args) {
  // Copied before `args` is moved away. Only the first word is the key, so "setup-codex" and
  // "setup-codex --in-codex" count as the same window.
  const std::string command = args.front();
  if (const auto open = windows_.find(command); open != windows_.end()) {
    // An empty result means that the process still runs, and its window is left as it is. An ended
    // one must be erased, because `emplace` does not replace an existing entry.
    if (!open->second.try_wait()) return;
    windows_.erase(open);
  }
  if (theme_ != Theme::System)
    args.insert(args.end(), {"--theme", std::string(theme_name(theme_))});
  if (logging::logging_switched_off()) args.emplace_back("--no-log");
  // The child is spawned before the entry is made, so a failed launch leaves no entry to block the
  // next try.
  windows_.emplace(command, spawn_gui_child(std::move(args)));
}

void DesktopHost::open_console() {
  platform::open_url_with_handler(console_workspaces_url(), logging::log_breakaway);
}

void DesktopHost::toggle_start_at_login() {
  if (config::autostart_enabled()) {
    config::autostart_disable();
  } else {
    config::autostart_register();
  }
}

}  // namespace tavrin::gui
