/*
 * Builds the scenes of the tray window, one for each state or pending question to be shown. Each
 * starts from a model for its menubar state, which a small function may then adjust, and may have
 * the pointer rest on some text. The list is registered as a function at static initialization and
 * runs only when the program asks for the scenes.
 */
#include "gui/menubar/panels/tray_window.h"
#include "gui/models.h"
#include "screenshots/scene.h"

namespace tavrin::test {
namespace {

using namespace gui;
using enum MenubarState;

// `change` is a plain function pointer, so the lambdas passed for it cannot capture. The model is
// made once, with the scene, and the draw lambda is not mutable, so every frame gets the same
// model. `hovered` is kept as a view and must outlive the scene; empty means that the pointer is
// left alone.
Scene panel(std::string_view name, MenubarState state, void (*change)(WindowModel&) = nullptr,
            std::string_view hovered = {}) {
  return {.name = "tray-" + std::string(name),
          .size = tray_window_size,
          .draw = [model = model_in(state, change)](Ui& ui) { tray_window_ui(ui, model); },
          .prepare =
              [hovered](Rig& rig) {
                if (!hovered.empty()) rig.hover(hovered);
              }};
}

const Scenes scenes([] {
  return std::vector{
      panel("running", SandboxRunning, nullptr, "Browse Files"),
      panel("reconnecting", SandboxRunning,
            [](WindowModel& model) {
              // The sandbox still counts as running here; only the parts around it are set back.
              model.bridge_link = LinkState::Down;
              model.share_ready = false;
              model.codex_state = CodexState::Checking;
              model.notice = "the file share is still starting — try again in a moment";
            }),
      panel("stopped", SandboxStopped),
      panel("destroy", SandboxStopped,
            [](WindowModel& model) { model.pending = Pending::Destroy; }),
      panel(
          "switch", SandboxRunning, [](WindowModel& model) { model.pending = Pending::Switch; },
          "alice-web-frontend"),
      panel("choose", NeedsBless, [](WindowModel& model) { model.status.gateway = true; }),
      panel("checking", Loading),
      panel("working", NotLoggedIn,
            [](WindowModel& model) {
              model.busy = {"Signing in…", "Complete sign-in in your browser to continue."};
            }),
      panel("not-set-up", NotEnrolled, [](WindowModel& model) { model.time_left = {}; }),
      panel("expired", LoginExpired, [](WindowModel& model) { model.pending = Pending::Reset; }),
      panel("no-sandbox", NoSandbox),
      panel("error", MenubarState::Error,
            [](WindowModel& model) {
              // Replaces the whole status, where the other entries change single fields.
              model.status = StatusSnapshot::failure(
                  "error: could not open bouncer session: ssh: connect to host sandbox.example.com "
                  "port "
                  "22: Connection timed out");
            }),
      panel("quit", SandboxRunning, [](WindowModel& model) { model.quit_requested = true; }),
  };
});

}  // namespace
}  // namespace tavrin::test
