/*
 * Drives the tray from three sources: the clock in `tick`, probe results and runner events.
 * Whatever replaces the status ends in `on_new_status`, which passes it to the Codex check and
 * completes the startup. With a certificate or a key a refresh starts a probe, and the status
 * follows later through `on_probe_result`; without one it is settled on the spot. Actions and
 * probes overlap, so several steps are held back while an action runs and are taken up again when
 * it ends.
 */
#include "gui/menubar/controller.h"

#include "logging/log.h"

namespace tavrin::gui {
namespace {

// Ticks come twice a second, so a longer gap means that the machine has slept.
constexpr auto sleep_gap = 20s;

}  // namespace

WindowModel Controller::model() const {
  std::optional<std::chrono::seconds> time_left;
  // An end that has passed gives no time left rather than a negative one. With 90.7 s to go the
  // window gets 90 s.
  if (const auto ends = status_.cert_valid_to; ends && *ends > host_.wall_now()) {
    time_left = std::chrono::floor<std::chrono::seconds>(*ends - host_.wall_now());
  }
  return {.status = status_,
          .time_left = time_left,
          .busy = actions_.progress(),
          .notice = notice_,
          .pending = pending_,
          .quit_requested = quit_requested_,
          .share_ready = !services_.share_user().empty(),
          .bridge_link = services_.link(),
          .codex_state = codex_.state()};
}

void Controller::tick() {
  const WallTime now = host_.wall_now();
  // The first tick has no earlier time to compare with, so it makes the first refresh. Later the
  // gap is measured on the wall clock: setting the clock 20 s forward counts as a sleep too, and
  // setting it back gives a negative gap, which does nothing.
  if (const auto before = std::exchange(last_wall_clock_, now); !before) {
    refresh_status(Refresh::Visible);
  } else if (now - *before >= sleep_gap) {
    on_resume(std::chrono::floor<std::chrono::seconds>(now - *before));
  }
  expire_sign_in(now);
  // One probe serves both: `on_probe_result` starts the missing services when the sandbox runs.
  // Both schedules are cleared first, or the next tick would find them still due and refresh
  // again.
  if (services_.restart_is_due() || probes_.retry_is_due()) {
    services_.unschedule_restarts();
    probes_.unschedule_retry();
    refresh_status(Refresh::Quiet);
  }
  if (host_.take_wizard_handoff()) {
    refresh_status(Refresh::Visible);
    host_.show_window();
  }
  if (probes_.take_due_startup_retry()) refresh_status(Refresh::Quiet);
}

void Controller::on_resume(std::chrono::seconds gap) {
  logging::emit_info_record(menubar_log_target, "resumed", {{"gap_secs", gap.count()}});
  services_.forget_failures();
  services_.forget_link();
  probes_.forget_failures();
  probes_.drop();
  refresh_status(Refresh::Quiet);
}

/// The certificate's end is known, so it shows when it comes, without a probe.
void Controller::expire_sign_in(WallTime now) {
  // The end itself counts as expired. Clearing it makes this happen once per certificate end, and
  // also when the state below is left alone.
  if (!status_.cert_valid_to || now < *status_.cert_valid_to) return;
  status_.cert_valid_to.reset();
  using enum MenubarState;
  if (status_.state == Loading || status_.state == NotEnrolled) return;
  // Building the status anew drops the container and the candidates, which came from the old
  // sign-in.
  status_ = {.state = LoginExpired, .gateway = status_.gateway, .can_create = status_.can_create};
  logging::emit_info_record(menubar_log_target, "state",
                            {{"layout", state_slug(status_.state)}, {"detail", nullptr}});
  on_new_status();
}

void Controller::refresh_status(Refresh refresh) {
  const Enrollment enrollment = host_.enrollment();
  if (enrollment == Enrollment::Certificate || enrollment == Enrollment::Key) {
    // Just the state changes here; the other fields keep their last values until the answer comes.
    if (refresh == Refresh::Visible) status_.state = MenubarState::Loading;
    probes_.start();
    return;
  }
  // An answer still under way belongs to the former enrollment and must not overwrite the status
  // set here.
  probes_.drop();
  status_ = {.state = enrollment == Enrollment::None ? MenubarState::NotEnrolled
                                                     : MenubarState::NotLoggedIn};
  on_new_status();
}

void Controller::on_probe_result(RunId run, StatusSnapshot status) {
  // The result of a dropped or replaced probe ends here, before it can touch the status.
  if (!probes_.accept(run)) return;
  status_ = std::move(status);
  const bool failed = status_.state == MenubarState::Error;
  logging::emit_info_record(menubar_log_target, "state",
                            {{"layout", state_slug(status_.state)},
                             {"detail", failed ? std::optional(status_.error) : std::nullopt}});

  // This comes before `on_new_status`. While a blessing started here is busy,
  // `resume_desired_running` waits; otherwise NeedsBless would end the startup, and a sandbox that
  // was left running would not be started after the blessing.
  auto_bless_due_ = true;
  bless_only_candidate();
  if (status_.state == MenubarState::SandboxRunning && !actions_.keeps_services_stopped()) {
    services_.start_missing();
  }
  services_.on_probe_result(failed);
  // A service's restart brings a probe of its own.
  if (failed && !services_.is_recovering()) {
    probes_.schedule_retry();
  } else {
    probes_.forget_failures();
  }
  on_new_status();
}

void Controller::on_new_status() {
  const bool not_enrolled = status_.state == MenubarState::NotEnrolled;
  if (startup_ == Startup::OpensWizard) {
    // Moves on after the first status whatever it says, so an enrollment lost later does not open
    // the wizard by itself.
    startup_ = Startup::ResumesSandbox;
    if (not_enrolled) open_wizard();
  }
  // What is found while a reset still runs is not its outcome.
  if (!actions_.busy() && std::exchange(minimize_when_not_enrolled_, false) && not_enrolled) {
    // The flag is used up by the first status with no action running, even if that one is still
    // enrolled.
    host_.minimize_window();
  }
  codex_.on_status(status_);
  resume_desired_running();
}

void Controller::resume_desired_running() {
  if (startup_ != Startup::ResumesSandbox || actions_.busy()) return;
  // An error leaves `startup_` as it is, so a later good status can still start the sandbox.
  if (status_.state == MenubarState::Error) return probes_.schedule_startup_retry();
  startup_ = Startup::Over;
  probes_.end_startup();
  if (status_.state == MenubarState::SandboxStopped && status_.can_start &&
      host_.sandbox_was_left_running()) {
    perform({WindowAction::StartSandbox});
  }
}

void Controller::bless_only_candidate() {
  // The order matters: while an action is busy the due flag is not consumed, and `on_action_end`
  // can try again.
  if (actions_.busy() || !std::exchange(auto_bless_due_, false)) return;
  const bool no_choice = status_.state == MenubarState::NeedsBless && status_.gateway &&
                         status_.candidates.size() == 1;
  // With one candidate this happens once, until the window loses focus and `on_focus` clears the
  // flag. With none or several, the choice stays with the user.
  if (no_choice && !std::exchange(auto_bless_done_, true)) {
    start_action(bless_action(status_.candidates.front().selector));
  }
}

void Controller::on_runner_event(const RunnerEvent& event) {
  if (event.op == RunnerOp::Action) {
    if (const auto end = actions_.on_event(event)) on_action_end(*end);
  } else if (services_.on_event(event) && status_.state == MenubarState::Error) {
    probes_.forget_failures();
    refresh_status(Refresh::Visible);
  }
}

void Controller::start_action(Action action) {
  if (action.stops_services) stop_services();
  notice_.reset();
  actions_.start(std::move(action));
}

void Controller::on_action_end(const ActionEnd& end) {
  if (end.failure) notice_ = end.failure;
  // A probe that is under way may have looked before the action changed things.
  if (end.refresh || probes_.is_pending()) {
    // Dropped first, so that the new probe looks at the state after the action.
    probes_.drop();
    refresh_status(end.refresh ? Refresh::Visible : Refresh::Quiet);
  } else {
    // No new probe comes, so a candidate found while the action ran gets its turn now.
    bless_only_candidate();
  }
}

void Controller::stop_services() {
  probes_.drop();  // Its answer would start them again.
  services_.stop();
}

}  // namespace tavrin::gui
