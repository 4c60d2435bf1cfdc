/*
 * Places and draws the parts that pages share: the footer's row, its buttons, a busy notice and an
 * error line.
 */
#include "gui/kit/page.h"

#include "gui/kit/label.h"
#include "gui/kit/widgets.h"

namespace tavrin::gui {

Rect page_footer(Rect page) {
  // Takes 10 off the top of the footer and 20 off its bottom, which leaves 30 of its 60, exactly
  // window_button_height.
  return page.inset({page_margin, page.height - page_footer_height + 10, page_margin, 20});
}

bool window_button(Ui& ui, std::string_view text) {
  return icon_text_button(ui, {text, ui.palette().hyperlink, window_button_height, 96}).clicked;
}

void busy_row(Ui& ui, std::string_view title, std::string_view detail) {
  ui.nest({.top = 48}, Flow::DownCentred, [&](Ui& centre) {
    spinner(centre);
    centre.space(12);
    label(centre, title);
    if (detail.empty()) return;
    centre.space(6);
    hint_label(centre, detail);
  });
}

void error_line(Ui& ui, std::string_view text) {
  label(ui, text, TextStyle::Body, ui.palette().error);
}

}  // namespace tavrin::gui
