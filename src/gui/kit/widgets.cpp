/*
 * Each widget takes room from the `Ui`, and those that can be clicked get their response from
 * `place` before they paint. Hover and press therefore show in the same frame in which they are
 * detected. The visible text also serves as the name under which the widget is registered for
 * focus and clicks.
 */
#include "gui/kit/widgets.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "gui/kit/context.h"

namespace tavrin::gui {
namespace {

constexpr float button_padding = 8;
constexpr float hovered_brightness = 0.92F;
constexpr float pressed_brightness = 0.76F;
constexpr float disabled_opacity = 0.45F;

// A disabled widget takes the same room, but is not registered: it gets no focus, and every flag
// in its response stays false.
WidgetResponse place(Ui& ui, Size size, std::string_view name, bool enabled = true) {
  const Rect rect = ui.allocate(size);
  return enabled ? ui.interact(rect, name) : WidgetResponse{rect};
}

// Call this before painting the contents, or the tint of a pressed widget would cover them.
void draw_outlined(const Ui& ui, const WidgetResponse& widget, float radius,
                   float pressed_opacity) {
  const Palette& palette = ui.palette();
  if (widget.pressed) {
    const Colour tint = palette.hyperlink.darkened(hovered_brightness).faded(pressed_opacity);
    ui.painter().fill(widget.rect, tint, radius);
  }
  ui.painter().border(widget.rect, {widget.hovered ? palette.hyperlink : palette.border}, radius);
}

// Allocating the measured size moves the row on by the text's width, and centres the text
// vertically.
void draw_text(Ui& row, std::string_view text, TextStyle style, Colour colour) {
  const Painter painter = row.painter();
  painter.text(row.allocate(painter.measure(text, style)).origin(), text, style, colour);
}

}  // namespace

WidgetResponse icon_text_button(Ui& ui, const ButtonSpec& button) {
  constexpr Size icon_size{14, 14};
  const Painter painter = ui.painter();
  const float content = painter.measure(button.text, TextStyle::Button).width +
                        (button.icon ? icon_size.width + item_spacing.width : 0);
  // A text of 60 with an icon makes 60 + 14 + 8 = 82, and the padding adds 32. A minimum of 100
  // then gives a width of 114, and one of 140 stays 140.
  const float width = button.min_width ? std::max(*button.min_width, content + 4 * button_padding)
                                       : ui.available_width();
  const WidgetResponse widget = place(ui, {width, button.height}, button.text);
  const float at_rest = widget.hovered ? hovered_brightness : 1;
  painter.fill(widget.rect, button.fill.darkened(widget.pressed ? pressed_brightness : at_rest),
               corner_radius);

  // This row is exactly as wide as icon, gap and text, which centres them as a group. The gap
  // counted in `content` must equal the row's own spacing, or the group would be off centre.
  Ui row = ui.within(Rect::around(widget.rect.centre(), {content, button.height}), Flow::Right);
  if (button.icon) button.icon(painter, row.allocate(icon_size), white);
  draw_text(row, button.text, TextStyle::Button, white);
  return widget;
}

WidgetResponse outline_button(Ui& ui, std::string_view text, Size size) {
  const WidgetResponse widget = place(ui, size, text);
  draw_outlined(ui, widget, corner_radius, 0.08F);
  ui.painter().centred_text(widget.rect.centre(), text, TextStyle::Button,
                            widget.hovered ? ui.palette().hyperlink : ui.palette().text);
  return widget;
}

WidgetResponse dotted_link(Ui& ui, std::string_view text, TextStyle style) {
  const Painter painter = ui.painter();
  const WidgetResponse widget = place(ui, painter.measure(text, style), text);
  const Colour colour = widget.hovered ? ui.palette().hyperlink : ui.palette().weak_text;
  painter.text(widget.rect.origin(), text, style, colour);

  // In whole pixels, so that all dashes are alike at any scale.
  const float gap = painter.whole_pixels(1);
  Rect dash{widget.rect.x, widget.rect.bottom() - 1, painter.whole_pixels(2), gap};
  // Only dashes that fit whole are drawn. With dashes of 2 and gaps of 1, a link 10 wide gets them
  // at 0, 3 and 6; one at 9 would end at 11.
  for (; dash.right() <= widget.rect.right(); dash.x += dash.width + gap)
    painter.fill(dash, colour);
  return widget;
}

WidgetResponse action_row(Ui& ui, const RowSpec& row) {
  constexpr Size icon_size{13, 13};
  const Painter painter = ui.painter();
  const Palette& palette = ui.palette();
  const WidgetResponse widget = place(ui, {ui.available_width(), 24}, row.text, row.enabled);
  if (widget.hovered) painter.fill(widget.rect, palette.hover_fill, 5);

  // Mixed rather than translucent, or an icon would be darker where its strokes cross.
  const Colour colour =
      palette.background.mixed(palette.muted_text(), row.enabled ? 1 : disabled_opacity);
  const Rect content = widget.rect.inset({.left = 6, .right = 6});
  Ui leading = ui.within(content, Flow::Right);
  if (row.icon) row.icon(painter, leading.allocate(icon_size), colour);
  draw_text(leading, row.text, TextStyle::Body, colour);
  if (row.trailing_icon) {
    // A second area over the same content, filled from the right, so the icon's place does not
    // depend on the length of the text.
    row.trailing_icon(painter, ui.within(content, Flow::Left).allocate(icon_size), colour);
  }
  return widget;
}

WidgetResponse tool_card(Ui& ui, const CardSpec& card) {
  constexpr float margin = 10;
  const Painter painter = ui.painter();
  const WidgetResponse widget = place(ui, {card.width, tool_card_height}, card.text, card.enabled);
  draw_outlined(ui, widget, 8, 0.1F);

  const Rect content = widget.rect.inset(Margins::all(margin));
  // In a card 72 high the content spans 10 to 62. The picture takes 10 to 40 from the top, and the
  // text is placed up from 62, so neither position depends on the other.
  painter.picture(ui.within(content, Flow::DownCentred).allocate({30, 30}), card.picture);
  const Size text = painter.measure(card.text, TextStyle::Strong);
  painter.text(content.at(0.5F, 1) + Point{-text.width / 2, -text.height}, card.text,
               TextStyle::Strong, card.enabled ? ui.palette().text : ui.palette().weak_text);
  return widget;
}

void spinner(Ui& ui) {
  constexpr float turn = 2 * std::numbers::pi_v<float>;
  constexpr float radius = 9;
  constexpr float width = 2.2F;
  // The stroke reaches 9 + 1.1 = 10.1 from the centre, which fits into the 11 that this square
  // leaves on each side.
  const Point centre = ui.allocate({22, 22}).centre();
  // One turn a second. The remainder is taken before the conversion to float, so the motion stays
  // smooth however large the time grows.
  const float phase = std::chrono::duration<float>(ui.context().time % 1s).count();
  ui.painter().circle(centre, radius, {ui.palette().border, width});
  // The arc covers 0.3 of the circle and starts a quarter turn before angle zero. At phase 0.25 it
  // starts at zero.
  ui.painter().arc(centre, radius, phase * turn - turn / 4, 0.3F * turn,
                   {ui.palette().hyperlink, width});
  // Asked anew in each frame, so the animation stops by itself once the spinner is no longer
  // drawn.
  ui.context().requests.animation = true;
}

}  // namespace tavrin::gui
