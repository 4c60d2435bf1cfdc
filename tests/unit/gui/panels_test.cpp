/*
 * Draws the tray window from a WindowModel in a Rig and checks which texts it shows and which
 * action a click on each one gives. The window holds no controller, so a click changes no model: a
 * test edits the model itself and updates the rig. The models come from model_in, with small
 * functions that change what a case needs.
 */
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include "gui/menubar/panels/tray_window.h"
#include "gui/models.h"
#include "gui/rig.h"

namespace tavrin::gui {
namespace {

using enum MenubarState;
using enum WindowAction::Kind;
using test::model_in;

struct TrayWindow {
  explicit TrayWindow(WindowModel shown, float scale = 1)
      : model(std::move(shown)), rig({tray_window_size, scale}, [this](Ui& ui) {
          // Most frames yield no action, so only a real one is stored; otherwise a later frame
          // could wipe the result of a click.
          if (auto done = tray_window_ui(ui, model)) action = std::move(done);
        }) {}

  std::optional<WindowAction> click(std::string_view text) {
    rig.click(text);
    // Clears the action, so that the next click is judged by itself.
    return std::exchange(action, std::nullopt);
  }

  WindowModel model;
  std::optional<WindowAction> action;
  test::Rig rig;
};

// Turns a model into that of a sandbox run through a gateway. can_destroy stays true, so the panel
// has to hide the destroy button because of the gateway.
void managed(WindowModel& model) {
  model.status.gateway = true;
  model.status.can_start = model.status.can_stop = model.status.can_create = false;
  model.status.candidates.resize(1);
}

// Clicks every text on the screen, not just the expected ones, so an extra button or a clickable
// label fails the case too.
TEST(Panels, EachOffersExactlyItsActions) {
  using Offers = std::vector<std::pair<std::string, WindowAction>>;
  const auto noticed = [](WindowModel& model) { model.notice = "oops"; };
  const std::pair<WindowModel, Offers> cases[] = {
      {model_in(Loading, noticed), {}},
      {model_in(NoSandbox, [](WindowModel& model) { model.busy = {"Starting sandbox…", {}}; }),
       {{"Cancel", {CancelAction}}}},
      {model_in(NotEnrolled), {{"Set Up Connector", {SetUpConnector}}, {"Extend", {SignIn}}}},
      {model_in(NotLoggedIn), {{"Sign in", {SignIn}}, {"Reset", {ResetConnector}}}},
      {model_in(LoginExpired, [](WindowModel& model) { model.pending = Pending::Reset; }),
       {{"Sign in again", {SignIn}},
        {"This will reset Vorandel Connector. Confirm?", {ResetConnector}}}},
      {model_in(NoWorkspaceGateway),
       {{"Provision in Vorandel Console →", {ProvisionInConsole}},
        {"Extend", {SignIn}},
        {"Reset", {ResetConnector}}}},
      {model_in(SandboxRunning),
       {{"Extend", {SignIn}},
        {"Connect Claude", {ConnectClaude}},
        {"Connect Codex", {OpenCodexConnected}},
        {"Switch Sandbox", {OpenSwitcher}},
        {"Browse Files", {BrowseFiles}},
        {"Stop Sandbox", {StopSandbox}}}},
      {model_in(SandboxRunning,
                [](WindowModel& model) {
                  managed(model);
                  // A share that is not ready takes away Browse Files, and a failed check takes
                  // away Connect Codex.
                  model.share_ready = false;
                  model.codex_state = CodexState::CheckFailed;
                  model.notice = "oops";
                }),
       {{"Extend", {SignIn}},
        {"Connect Claude", {ConnectClaude}},
        {"Manage in Vorandel Console", {ManageInConsole}},
        {"Reset", {ResetConnector}}}},
      {model_in(SandboxStopped, [](WindowModel& model) { model.pending = Pending::Destroy; }),
       {{"Extend", {SignIn}},
        {"Start Sandbox", {StartSandbox}},
        {"Switch Sandbox", {OpenSwitcher}},
        {"Destroy Sandbox · confirm", {DestroySandbox}},
        {"Cancel", {CancelPending}},
        {"Reset Connector", {ResetConnector}}}},
      {model_in(SandboxStopped, managed),
       {{"Extend", {SignIn}},
        {"Manage in Vorandel Console", {ProvisionInConsole}},
        {"Reset Connector", {ResetConnector}}}},
      {model_in(SandboxRunning,
                [](WindowModel& model) {
                  model.pending = Pending::Switch;
                  // Leaves the active sandbox and "experiments". The active one is not offered,
                  // and both texts in the other's row choose it.
                  model.status.candidates.erase(model.status.candidates.begin() + 1);
                }),
       {{"Cancel", {CancelPending}},
        {"alice-experiments", {ChooseSandbox, "experiments"}},
        {"experiments — Stopped", {ChooseSandbox, "experiments"}}}},
  };
  for (const auto& [model, expected] : cases) {
    TrayWindow window(model);
    Offers offers;
    // Works on a copy, because each click draws the window again and may replace the list.
    for (const std::string& text : std::vector(window.rig.texts())) {
      const auto action = window.click(text);
      // Clicks find their target by text, so the same text twice in a row would give the same
      // offer and is kept once.
      if (action && (offers.empty() || offers.back().first != text))
        offers.emplace_back(text, *action);
    }
    EXPECT_TRUE(offers == expected) << fmt::to_string(fmt::join(window.rig.texts(), " | "));
  }
}

TEST(Panels, AnActionWithoutALabelIsOnlyWorkedOn) {
  const TrayWindow window(model_in(NoSandbox, [](WindowModel& model) { model.busy = Progress{}; }));
  EXPECT_EQ(window.rig.texts(), std::vector<std::string>{"Working…"});
}

TEST(Panels, NamesAreDrawnAsTheyAreAndCutToFit) {
  for (const float scale : {1.0F, 1.25F, 2.0F}) {
    TrayWindow window(model_in(SandboxRunning), scale);
    // The "##" and "%s" must appear as typed and not be taken for markup or a format, and the
    // Cyrillic letters must be drawn as well.
    window.model.status.container_name = "box ##2 100%s Привет";
    window.rig.update();
    EXPECT_TRUE(window.rig.shows("box ##2 100%s Привет"));

    window.model.status.container_name = window.model.status.principal = std::string(300, 'W');
    window.rig.update();
    EXPECT_TRUE(window.rig.texts().front().ends_with("WW…"));
    // Checks each text, as the principal and the container name are both too long now.
    for (const std::string& text : window.rig.texts()) {
      EXPECT_LE(window.rig.place_of(text).right(), 422.1F) << text;
    }
  }
}

TEST(Panels, TheHeightFollowsTheContentsUpToALimit) {
  TrayWindow window(model_in(NotLoggedIn));
  // The window ends a fixed margin of 18 below its last button.
  EXPECT_NEAR(window.rig.size().height, window.rig.place_of("Reset").bottom() + 18, 1);
  // Far more text than fits, so the height stops at its limit instead of growing on.
  window.model.notice = std::string(60'000, 'x');
  window.rig.update();
  EXPECT_EQ(window.rig.pixels().height, 2400);
}

TEST(Panels, TheQuitDialogShutsOutWhatIsBehindIt) {
  TrayWindow window(
      model_in(SandboxRunning, [](WindowModel& model) { model.quit_requested = true; }));
  // A click on the dialog's own title does nothing, neither quitting nor cancelling.
  EXPECT_EQ(window.click("Quit Vorandel Connector?"), std::nullopt);
  EXPECT_EQ(window.click("Quit"), WindowAction{Quit});
  // The button lies behind the dialog, so the click cancels the dialog instead of signing in.
  EXPECT_EQ(window.click("Extend"), WindowAction{CancelQuit});

  // From here the action is read directly and not cleared; Escape has to replace the stored Quit.
  window.rig.press({Key::Tab});
  window.rig.press({Key::Enter});
  EXPECT_EQ(window.action, WindowAction{Quit});
  window.rig.press({Key::Escape});
  EXPECT_EQ(window.action, WindowAction{CancelQuit});
}

}  // namespace
}  // namespace tavrin::gui
