/*
 * Draws the whole tray window from the model and returns the action of the control that was
 * clicked. The body shows one thing at a time: work in progress, the first check, the switcher, or
 * the panel of the current state; the last two have the footer below them. The question whether to
 * quit is laid over the body as a dialog. Nothing here changes the model, so a click shows its
 * effect only in a frame drawn after the caller has acted on it.
 */
#include "gui/menubar/panels/tray_window.h"

#include <algorithm>

#include "gui/kit/containers.h"
#include "gui/menubar/panels/panel.h"

namespace tavrin::gui {
namespace {

using enum WindowAction::Kind;

constexpr float window_margin = 18;
constexpr float dialog_width = 300;
// Added to the dialog's height, so that a window with a short body still grows enough to hold it.
constexpr float room_around_dialog = 32;

// The views point to literals or to the status's error text, so a message must not outlive the
// status it was made from.
struct Message {
  std::string_view heading;
  std::string_view body;
  std::string_view button;
  WindowAction::Kind action;
};

Message message_for(const StatusSnapshot& status) {
  constexpr std::string_view sign_in_again = "Sign in again to reach your Vorandel sandbox.";
  switch (status.state) {
    case MenubarState::NotEnrolled:
      return {"Not set up yet", "Finish setting up Connector to reach a Vorandel sandbox.",
              "Set Up Connector", SetUpConnector};
    case MenubarState::NotLoggedIn: return {"You're signed out", sign_in_again, "Sign in", SignIn};
    case MenubarState::LoginExpired:
      return {"Your sign-in expired", sign_in_again, "Sign in again", SignIn};
    case MenubarState::NoSandbox:
      return {"No sandbox yet",
              "You don't have a sandbox yet. Create one to connect your AI tools.",
              "Create sandbox", StartSandbox};
    case MenubarState::NoWorkspaceGateway:
      return {"No sandbox yet", "Your Vorandel-managed sandbox is provisioned from the Console.",
              "Provision in Vorandel Console →", ProvisionInConsole};
    // Takes `Error` and any state without a case of its own. The body is then the error text from
    // the status, not a fixed sentence.
    default: return {"Couldn't reach your sandbox", status.error, "Try again", TryAgain};
  }
}

void message_panel(const Panel& panel) {
  Ui& ui = panel.ui;
  const Message message = message_for(panel.model.status);
  const bool expired = panel.model.status.state == MenubarState::LoginExpired;
  label(ui, message.heading, TextStyle::Heading, expired ? expiry_orange : ui.palette().text);
  ui.space(8);
  label(ui, message.body);
  ui.space(20);
  panel.primary_button(message.button, message.action);
}

void working_panel(const Panel& panel, const Progress& progress) {
  panel.ui.nest({.top = 20}, Flow::DownCentred, [&](Ui& ui) {
    spinner(ui);
    ui.space(10);
    label(ui, progress.label.empty() ? "Working…" : progress.label);
    if (progress.hint) {
      ui.space(6);
      hint_label(ui, *progress.hint);
    }
    // Progress without a label is shown as "Working…" and cannot be cancelled from here.
    if (progress.label.empty()) return;
    ui.space(18);
    panel.on_click(outline_button(ui, "Cancel", {ui.available_width(), 32}), CancelAction);
    ui.space(4);
  });
}

void checking_panel(Ui& window) {
  window.nest({.top = 24, .bottom = 24}, Flow::DownCentred, [](Ui& ui) {
    spinner(ui);
    ui.space(8);
    label(ui, "Checking your sandbox…");
  });
}

void state_panel(const Panel& panel) {
  switch (panel.model.status.state) {
    case MenubarState::NeedsBless: return sandbox_chooser(panel, ChooserMode::Choose);
    case MenubarState::SandboxRunning: return running_panel(panel);
    case MenubarState::SandboxStopped: return stopped_panel(panel);
    default: return message_panel(panel);
  }
}

void window_body(const Panel& panel) {
  const WindowModel& model = panel.model;
  // Comes first and leaves out the footer and the notice, so while work runs the body offers
  // nothing but its cancelling.
  if (model.busy) return working_panel(panel, *model.busy);
  if (model.status.state == MenubarState::Loading) return checking_panel(panel.ui);

  // `NeedsBless` is left out because its own panel is already the chooser. With no candidates the
  // switcher would be an empty list, so the state's panel is shown instead, even though the switch
  // is still pending.
  if (model.pending == Pending::Switch && model.status.state != MenubarState::NeedsBless &&
      !model.status.candidates.empty()) {
    sandbox_chooser(panel, ChooserMode::Switch);
  } else {
    state_panel(panel);
    // Shown only below a state's panel; while the switcher is open, the notice is held back.
    if (model.notice) {
      panel.ui.space(10);
      label(panel.ui, *model.notice, TextStyle::Body, panel.ui.palette().error);
    }
  }
  window_footer(panel);
}

void quit_confirmation(const Panel& panel) {
  Ui& ui = panel.ui;
  label(ui, "Quit Vorandel Connector?", TextStyle::Heading);
  ui.space(10);
  label(ui,
        "Your sandbox keeps running, but this computer disconnects from it. Claude Code Desktop "
        "will lose its connection, and any files you have open from the sandbox will unmount.");
  ui.space(18);
  // Two equal buttons with one item spacing between them: 260 of width and a spacing of 8 give 126
  // each.
  const Size button{(ui.available_width() - item_spacing.width) / 2, 30};
  Ui row = ui.row(button.height);
  panel.on_click(icon_text_button(row, {"Quit", ui.palette().error, button.height, button.width}),
                 Quit);
  panel.on_click(outline_button(row, "Cancel", button), CancelQuit);
}

}  // namespace

std::optional<WindowAction> tray_window_ui(Ui& ui, const WindowModel& model) {
  // The body and the dialog both write to this one variable. The dialog is drawn later, so its
  // click would replace one made in the body.
  std::optional<WindowAction> action;
  const Draw body = [&](Ui& column) { window_body({column, model, action}); };
  float height = ui.nest(Margins::all(window_margin), Flow::Down, body).height;
  if (model.quit_requested) {
    const ModalResponse dialog =
        modal(ui, dialog_width, [&](Ui& column) { quit_confirmation({column, model, action}); });
    // Closing the dialog without using its buttons counts as "Cancel". Otherwise `quit_requested`
    // would stay set and the dialog would be back in the next frame.
    if (dialog.dismissed) action = {CancelQuit};
    // A body of 200 with a dialog of 230 gives a window of 262.
    height = std::max(height, dialog.height + room_around_dialog);
  }
  // Comes last, because the height is known only once everything has been laid out.
  ui.set_window_height(height);
  return action;
}

}  // namespace tavrin::gui
