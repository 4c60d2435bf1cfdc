/*
 * Draws the instructions for adding the sandbox as an SSH host, and opens Claude when the link is
 * clicked. The whole window is drawn anew at each `draw`, and a click shows up as the return value
 * of the call that draws the button. What must outlast a frame, the two timed texts, is therefore
 * kept in the window object.
 */
#include "gui/connect_claude/claude_window.h"

#include <algorithm>

#include "base/error.h"
#include "config/ssh_config.h"
#include "gui/kit/containers.h"
#include "gui/kit/page.h"

namespace tavrin::gui {
namespace {

/// Over the body, with its lower edge a little above the buttons.
void draw_toast(const Ui& ui, std::string_view text) {
  const Painter painter = ui.painter();
  const Size line = painter.measure(text, TextStyle::Body);
  // The frame's padding takes 14 on each side and 8 above and below, with 1 to spare in the width:
  // a line of 200 by 20 gives 229 by 36. Long text is held within the page margins.
  const Size size{std::min(line.width + 29, ui.area().width - 2 * page_margin), line.height + 16};
  // Half the height is added so that the lower edge, not the middle, stays 84 above the bottom: at
  // a height of 36 the centre is 102 up.
  Ui column =
      ui.within(Rect::around(ui.area().at(0.5F, 1) + Point{0, -84 - size.height / 2}, size));
  frame(column, {{14, 8, 14, 8}, ui.palette().text, {ui.palette().border}, 16},
        [&](Ui& content) { label(content, text, TextStyle::Body, ui.palette().background); });
}

}  // namespace

void ClaudeWindow::draw(Ui& ui) {
  const Rect body = ui.nest({44, 40, 44, 36}, Flow::Down, [&](Ui& column) {
    tool_window_header(
        column, Picture::ClaudeApp, "Connect Claude",
        "Connect Claude Code Desktop to your Vorandel sandbox by adding it as an SSH host.");
    draw_steps(column);
    column.space(20);
    Ui buttons = column.row(window_button_height, Flow::Left);
    if (window_button(buttons, "Close")) ui.close_window();
  });
  // The height is known only once the body has been laid out, so this has to follow `nest`.
  ui.set_window_height(body.height);
  // Comes after the body in order to lie on top of it.
  if (const auto text = toast_.current(ui)) draw_toast(ui, *text);
}

void ClaudeWindow::draw_steps(Ui& ui) {
  step_row(ui, 1, {{"Open Claude Desktop in a fresh Code session."}});
  ui.space(8);
  if (open_link_row(ui, "Open Claude Desktop")) open_claude(ui);
  ui.space(24);
  step_row(ui, 2,
           {{"Just above the prompt input box, click the host button ("},
            emphasized("Local"),
            {" is selected by default) and choose "},
            emphasized("Add SSH host…")});
  ui.space(24);
  step_row(ui, 3, {{"Fill in the four fields with the following values."}});
  ui.space(10);
  under_step(ui, [&](Ui& column) { draw_fields(column); });
  ui.space(24);
  step_row(ui, 4,
           {{"Click "}, emphasized("Add SSH connection"), {" to complete your connection."}});
}

void ClaudeWindow::draw_fields(Ui& ui) {
  copyable_value_row(ui, "Name", "Vorandel Sandbox", copied_);
  copyable_value_row(ui, "SSH Host", config::bridge_alias, copied_);
  value_row(ui, "SSH Port", "(leave empty)");
  value_row(ui, "Identity File", "(leave empty)");
}

// The try block is the whole function body: a failed launch shows a toast for 1.4 seconds and
// leaves the window usable.
void ClaudeWindow::open_claude(const Ui& ui) try { open_claude_(); } catch (const Error& error) {
  toast_.show(ui, fmt::format("Couldn't open Claude: {}", error), 1400ms);
}

}  // namespace tavrin::gui
