/*
 * Turns what the user does in the tray and its window into actions, child windows and notices.
 * `perform` is the centre: it takes the pending step out of `pending_` before it handles an
 * action, and that is what makes the two-step confirmations work. Long work goes through
 * `start_action` or `start_export` and reports back later, while windows, the console and the
 * login setting go through `attempt`, which turns an `Error` into a notice.
 */
#include <fmt/ranges.h>

#include "base/error.h"
#include "gui/menubar/controller.h"

namespace tavrin::gui {
namespace {

constexpr Duration focus_refresh_interval = 5s;
constexpr std::string_view export_running = "an export is already running";

Action without_services(Action action) {
  action.stops_services = true;
  return action;
}

}  // namespace

void Controller::on_icon_pressed() {
  if (status_.state == MenubarState::NotEnrolled) {
    if (host_.enrollment() == Enrollment::None) return open_wizard();
    // Enrollment has appeared since the last status. The quiet refresh below would keep the
    // outdated panel, so the state is set to Loading here.
    status_.state = MenubarState::Loading;
  }
  services_.forget_failures();
  refresh_status(Refresh::Quiet);
  codex_.start();
  host_.show_window();
}

void Controller::on_menu(MenuAction action) {
  switch (action) {
    case MenuAction::ExportLogs: return export_logs();
    case MenuAction::ToggleStartAtLogin:
      return attempt("start at login", [&] { host_.toggle_start_at_login(); });
    case MenuAction::QuitRequested: quit_requested_ = true; return host_.show_window();
  }
}

void Controller::on_focus(bool focused) {
  // Repeated reports of the same focus are ignored, so that they neither clear a confirmation nor
  // refresh again.
  if (std::exchange(was_focused_, focused) == focused) return;
  if (!focused) {
    // Leaving the window takes back a half-given confirmation, and lets a sole candidate be
    // blessed automatically once more.
    pending_ = Pending::Nothing;
    auto_bless_done_ = false;
  } else if (!last_focus_refresh_ || host_.now() - *last_focus_refresh_ >= focus_refresh_interval) {
    // Stamped even when a probe is pending and no refresh follows, so the next attempt on focus is
    // at least 5 s away.
    last_focus_refresh_ = host_.now();
    if (!probes_.is_pending()) refresh_status(Refresh::Quiet);
    if (!codex_.is_pending()) codex_.start();
  }
}

void Controller::on_close_request() {
  quit_requested_ = false;
  host_.minimize_window();
}

void Controller::perform(const WindowAction& action) {
  // Each action clears the pending step. Destroy, TryAgain, Destroy therefore asks twice and
  // destroys nothing, while Destroy, Destroy goes ahead.
  const Pending previous = std::exchange(pending_, Pending::Nothing);
  switch (action.kind) {
    using enum WindowAction::Kind;
    case SetUpConnector: return open_window({"wizard"});
    case ConnectClaude: return open_window({"connect-claude"});
    case SetUpCodex: return open_window({"setup-codex"});
    case OpenCodexConnected: return open_window({"setup-codex", "--in-codex"});
    case SignIn: return start_action({.args = {"login"}, .label = "Signing in…"});
    case StartSandbox: return start_action({.args = {"up"}, .label = "Starting sandbox…"});
    case StopSandbox:
      return start_action(without_services({.args = {"down"}, .label = "Stopping sandbox…"}));
    case ChooseSandbox: return start_action(without_services(bless_action(action.selector)));
    case DestroySandbox:
      if (!confirm(Pending::Destroy, previous)) return;
      return start_action(
          without_services({.args = {"destroy", "--yes"}, .label = "Destroying sandbox…"}));
    case ResetConnector:
      if (confirm(Pending::Reset, previous)) reset_connector();
      return;
    // The end is handled here at once, by the same path that an action takes when it ends by
    // itself.
    case CancelAction: actions_.cancel(); return on_action_end({});
    case BrowseFiles: return browse_files();
    case ManageInConsole: stop_services(); return open_console();
    case ProvisionInConsole: return open_console();
    case OpenSwitcher:
      notice_.reset();
      // Set after the clearing above, so the switcher stays until the next action or the loss of
      // focus.
      pending_ = Pending::Switch;
      return;
    case TryAgain: return refresh_status(Refresh::Visible);
    case Quit: stop_services(); return host_.quit();
    case CancelQuit: quit_requested_ = false; return;
    // Nothing is left to do, since taking `previous` has already cleared the step.
    case CancelPending: return;
  }
}

/// True for the second of two uses in a row.
bool Controller::confirm(Pending step, Pending previous) {
  // On the second use `pending_` stays at Nothing, so a third one has to be confirmed afresh.
  if (previous != step) pending_ = step;
  return previous == step;
}

void Controller::browse_files() {
  if (services_.share_password().empty()) {
    notice_ = "share isn't ready yet — reopen the menu";
  } else if (services_.share_user().empty()) {
    notice_ = "the file share is still starting — try again in a moment";
  } else {
    start_action({.args = {"mount", "--password", std::string(services_.share_password().expose()),
                           "--user", services_.share_user()},
                  .label = "Opening files…",
                  .refresh_after = false});
  }
}

void Controller::reset_connector() {
  Action reset{.args = {"unenroll"}, .label = "Removing setup…", .stops_services = true};
  if (host_.enrollment() == Enrollment::Certificate) {
    // The exchange puts "logout" in `args` and moves "unenroll" to `follow_up`, so a certificate
    // is logged out before the setup is removed. With other enrollments "unenroll" is the whole
    // action.
    reset.follow_up = std::exchange(reset.args, {"logout"});
  }
  minimize_when_not_enrolled_ = true;
  start_action(std::move(reset));
}

void Controller::export_logs() {
  if (exporting_) {
    // A notice that is already there is kept, as it may tell of a failure the user has not read.
    if (!notice_) notice_ = export_running;
    return;
  }
  // If there is no log the flag stays false, and the next request tries again.
  exporting_ = host_.start_export();
  if (!exporting_) notice_ = "logging is off, so there is nothing to export";
}

void Controller::on_export_end(std::optional<std::string> message) {
  exporting_ = false;
  // An export that ends without a message removes just the notice about itself; one from another
  // action stays.
  if (message || notice_ == export_running) notice_ = std::move(message);
}

void Controller::open_window(const std::vector<std::string>& args) {
  // A failure of {"setup-codex", "--in-codex"} reads "launch setup-codex --in-codex: <error>".
  attempt(fmt::format("launch {}", fmt::join(args, " ")), [&] { host_.open_window(args); });
}

void Controller::open_wizard() {
  notice_.reset();
  open_window({"wizard"});
}

void Controller::open_console() {
  attempt("open Vorandel Console", [&] { host_.open_console(); });
}

void Controller::attempt(std::string_view what, const std::function<void()>& effect) {
  try {
    effect();
  } catch (const Error& error) {
    notice_ = fmt::format("{}: {}", what, error);
  }
}

}  // namespace tavrin::gui
