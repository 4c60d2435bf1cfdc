#include "gui/setup_codex/panes.h"

#include <algorithm>

#include "base/text.h"
#include "config/ssh_config.h"
#include "gui/kit/containers.h"
#include "gui/kit/instructions.h"
#include "gui/kit/page.h"

namespace tavrin::gui {
namespace {

using Action = std::optional<CodexAction>;

bool is_blank(std::string_view line) { return trim(line).empty(); }

// The container prints these lines, so nothing but a web address may become a link.
void output_line(Ui& ui, std::string_view line, Action& action) {
  if (is_blank(line)) return ui.space(4);
  const std::string_view text = trim_start(line);
  if (!text.starts_with("http://") && !text.starts_with("https://")) return label(ui, line);
  const std::string_view url = split_words(text).front();
  const float indent = std::min(5 * static_cast<float>(line.size() - text.size()), 200.0F);
  ui.nest({.left = indent}, Flow::Down, [&](Ui& column) {
    if (paragraph(column, {{.text = url, .is_link = true}})) {
      action = {CodexAction::Kind::OpenLink, std::string(url)};
    }
  });
}

void install_pane(Ui& ui, const CodexModel& model) {
  label(ui, "Install Codex", TextStyle::Heading);
  ui.space(10);
  label(ui,
        "Connector is installing the Codex CLI inside your sandbox. This usually takes a few "
        "seconds.");
  if (model.error) return;
  ui.space(24);
  busy_row(ui, "Installing Codex…");
}

void sign_in_pane(Ui& ui, const CodexModel& model, Action& action) {
  label(ui, "Sign in to Codex", TextStyle::Heading);
  ui.space(10);
  label(ui,
        "Follow the steps shown below to sign Codex in to your ChatGPT account. This window will "
        "advance automatically when sign-in completes.");
  ui.space(18);
  if (!std::ranges::all_of(model.output, is_blank)) {
    frame(ui, {Margins::all(14), ui.palette().faint_background, {ui.palette().border}, 8},
          [&](Ui& box) {
            for (const std::string& line : model.output) output_line(box, line, action);
          });
  } else if (!model.error) {
    busy_row(ui, "Starting sign-in…");
  }
}

void command_pane(const Ui& ui, const CodexModel& model, Action& action) {
  scroll_area(ui, "pane", ui.area().inset({.bottom = page_footer_height}),
              {page_margin, page_margin, page_margin, 6},
              model.error ? Scroll::FollowEnd : Scroll::Free, [&](Ui& body) {
                if (model.pane == CodexPane::Install) install_pane(body, model);
                if (model.pane == CodexPane::SignIn) sign_in_pane(body, model, action);
                if (!model.error) return;
                body.space(10);
                error_line(body, *model.error);
              });
  Ui buttons = ui.within(page_footer(ui.area()), Flow::Left);
  if (model.error && window_button(buttons, "Retry")) action = {CodexAction::Kind::Retry};
}

void settings_step(Ui& ui, const CodexModel& model, Action& action) {
  step_row(ui, 1, {{"Open Codex and go to "}, emphasized("Connections › SSH"), {"."}});
  ui.space(8);
  if (open_link_row(ui, "Open Codex Settings")) action = {CodexAction::Kind::OpenSettings};
  if (!model.error) return;
  ui.space(4);
  under_step(ui, [&](Ui& column) { error_line(column, *model.error); });
}

void project_steps(Ui& ui) {
  const TextSpan host = emphasized(config::bridge_alias);
  step_row(ui, 2,
           {{"Click "},
            emphasized("Add"),
            {". Choose "},
            host,
            {" from the list and select "},
            emphasized("Add"),
            {"."}});
  hint_row(ui, "If it's already there from a previous session, skip to the next step.");
  ui.space(24);
  step_row(ui, 3,
           {{"Start a new chat in Codex. Just beneath the prompt input box, open the project "
             "picker and select "},
            emphasized("Remote project"),
            {". Select "},
            host,
            {" as the remote host, leave the folder path as "},
            emphasized("/home/ubuntu"),
            {", and select "},
            emphasized("Add project"),
            {"."}});
  ui.space(24);
  step_row(ui, 4,
           {{"Return to a new chat. Make sure "},
            emphasized("ubuntu/"),
            host,
            {" is selected in the project picker."}});
  ui.space(4);
  hint_row(ui, R"(Optional: in the Codex sidebar, rename your project from "ubuntu" to )"
               R"("Vorandel Sandbox".)");
}

void done_pane(Ui& ui, const CodexModel& model, Action& action) {
  const Rect body =
      ui.nest({page_margin, page_margin, page_margin, 20}, Flow::Down, [&](Ui& steps) {
        tool_window_header(steps, Picture::CodexApp, "Connect Codex",
                           "Connect Codex to your Vorandel sandbox by adding it as an SSH remote.");
        settings_step(steps, model, action);
        steps.space(24);
        project_steps(steps);
        steps.space(18);
        Ui buttons = steps.row(window_button_height, Flow::Left);
        if (window_button(buttons, "Close") || ui.take_key(Key::Enter)) ui.close_window();
      });
  ui.set_window_height(body.height);
}

}  // namespace

std::optional<CodexAction> codex_ui(Ui& ui, const CodexModel& model) {
  Action action;
  if (model.pane == CodexPane::Done) {
    done_pane(ui, model, action);
  } else {
    command_pane(ui, model, action);
  }
  return action;
}

}  // namespace tavrin::gui
