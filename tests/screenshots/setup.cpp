/*
 * Builds the scenes of the wizard, Codex and Claude windows. A builder for each window puts a
 * prefix before the name, sets the window's size and wraps its model in a draw function that owns
 * its data. The static object at the end only registers a function; the scenes themselves are made
 * when the program calls it, after all statics are ready.
 */
#include "base/error.h"
#include "gui/connect_claude/claude_window.h"
#include "gui/setup_codex/panes.h"
#include "gui/wizard/pages/wizard_window.h"
#include "screenshots/scene.h"

namespace tavrin::test {
namespace {

using namespace gui;
using enum WizardPage;

const Path usual_key = "/home/alice/.ssh/id_ed25519";

// Takes model and form by value and overwrites their keys, so a caller's own key pairs or key path
// would be lost. The draw function is mutable and keeps its copies, so a change that drawing makes
// to them lasts into the next frame.
Scene wizard(std::string_view name, WizardModel model, WizardForm form = {}) {
  model.key_pairs = {"deploy", usual_key, "id_rsa"};
  form.key_path = usual_key;
  return {.name = "wizard-" + std::string(name),
          .size = wizard_size,
          .draw = [model, form](Ui& ui) mutable { wizard_ui(ui, model, form); }};
}

Scene codex(std::string_view name, const CodexModel& model) {
  return {.name = "codex-" + std::string(name), .size = tool_window_size, .draw = [model](Ui& ui) {
            codex_ui(ui, model);
          }};
}

// The opener always throws, so the window starts no real program through it, and a click that
// calls it meets a failure.
Scene claude(std::string_view name) {
  const auto open = [] { throw Error("program not found"); };
  return {.name = "claude-" + std::string(name),
          .size = tool_window_size,
          .draw = [window = ClaudeWindow(open)](Ui& ui) mutable { window.draw(ui); }};
}

// Replaces whatever `prepare` the scene had. The lambda keeps only a view of the text, which must
// outlive the scene, as a literal does.
Scene after_click(std::string_view text, Scene scene) {
  scene.prepare = [text](Rig& rig) { rig.click(text); };
  return scene;
}

const std::deque<std::string> device_prompt{
    "Follow these steps to sign in:",
    "",
    "1. Open this link in your browser",
    "   https://auth.example.com/device",
    "",
    "2. Enter this one-time code (expires in 15 minutes)",
    "   K7QD-2M9XA",
};

// The lambda must stay without captures, since `Scenes` stores a plain function pointer. Fields
// that an entry does not name keep their defaults, apart from the keys that `wizard` fills in.
const Scenes scenes([] {
  return std::vector{
      wizard("welcome", {}),
      wizard("already-enrolled", {.page = AlreadyEnrolled}),
      wizard("method", {.page = ChooseMethod}, {.pending_method = AuthMethod::SignIn}),
      wizard("sign-in", {.page = SignInForm}, {.sign_in_advanced = true}),
      wizard("sign-in-failed",
             {.page = SignInForm,
              .error = "Error: login failed: the identity provider refused: access_denied"},
             {.enrollment_url = "https://ca.example.com#fp=6f1d0c9be2a4478d93c05a7e41b8f2d6a09c"}),
      wizard("key", {.page = SshKeyForm}, {.key_advanced = true}),
      after_click("id_ed25519", wizard("key-list", {.page = SshKeyForm})),
      wizard("key-permissions", {.page = FixKeyPermissions, .perm_problem = "bad permissions"}),
      wizard("provider", {.page = ChooseProvider, .providers = {"Company SSO", "Contractors"}}),
      wizard("working",
             {.page = Working,
              .working = {"Signing in…", "Complete sign-in in your browser to continue."}}),
      wizard("done", {.page = Done, .start_at_login = true}),
      after_click("tavrin-59", claude("copied")),
      after_click("Open Claude Desktop", claude("failed")),
      codex("install", {}),
      codex("failed", {.error = "no container found — run `tavrin up` to create one"}),
      codex("sign-in", {.pane = CodexPane::SignIn, .output = device_prompt}),
      codex("done", {.pane = CodexPane::Done}),
  };
});

}  // namespace
}  // namespace tavrin::test
