/*
 * Lays out the parts of a page of instructions: a header, numbered steps, rows beneath them, a
 * link button, and rows of names and values. Steps and what belongs under them share step_indent,
 * which keeps their text in one column. Widgets are drawn and answer clicks in the same call, so a
 * caller learns of a click from the returned bool. The one state that outlasts a frame is
 * TimedText, which the caller owns and passes in again.
 */
#include "gui/kit/instructions.h"

#include <cmath>

#include <fmt/format.h>

#include "gui/kit/context.h"
#include "gui/kit/icons.h"

namespace tavrin::gui {
namespace {

// The column for a step's number, including the gap before its text.
constexpr float step_indent = 22 + item_spacing.width;
constexpr Size glyph_size{14, 14};
constexpr float value_row_height = 23;

/// Between the two marks of the header, its ends a tenth of the gap short of them.
void double_arrow(const Ui& ui, Rect gap) {
  const float inset = 0.1F * gap.width;
  // Used both across and down, so the heads open at 45 degrees. In the header's gap of 36 by 60
  // the tips are 28.8 apart and each head is 10.8 long.
  const float head = 0.18F * gap.height;
  const Point left = gap.at(0, 0.5F) + Point{inset, 0};
  const Point right = gap.at(1, 0.5F) + Point{-inset, 0};
  const Stroke stroke{ui.palette().weak_text.mixed(ui.palette().border), 1};
  const Painter painter = ui.painter();
  painter.line({left, right}, stroke);
  painter.line({left + Point{head, -head}, left, left + Point{head, head}}, stroke);
  painter.line({right + Point{-head, -head}, right, right + Point{-head, head}}, stroke);
}

void brand_tile(const Ui& ui, Rect tile) {
  const float radius = std::floor(0.22F * tile.width);
  // White in both looks, unlike the border, which follows the palette.
  ui.painter().fill(tile, white, radius);
  ui.painter().border(tile, {ui.palette().border}, radius);
  ui.painter().picture(tile.inset(Margins::all(0.08F * tile.width)), Picture::BrandMark);
}

void copy_glyph(const Ui& ui, Rect box, Colour colour) {
  const float shift = 0.28F * box.width;
  const Rect front = box.inset({.top = shift, .right = shift});
  ui.painter().outline(box.inset({.left = shift, .bottom = shift}), {colour, 1.2F}, 2);
  // Covers the part of the back sheet that lies behind the front one, so it must come between the
  // two outlines.
  ui.painter().fill(front, ui.palette().background, 2);
  ui.painter().outline(front, {colour, 1.2F}, 2);
}

bool copy_chip(Ui& ui, std::string_view value) {
  // The 24 hold the glyph, 14 wide, and 10 of space between it and the value.
  const float width = ui.painter().measure(value, TextStyle::Monospace).width + 24;
  const WidgetResponse widget = ui.interact(ui.allocate({width, value_row_height}), value);
  const Colour colour = widget.hovered ? ui.palette().hyperlink : ui.palette().text;
  // The value is laid out from the left and the glyph from the right of the same rectangle.
  Ui row = ui.within(widget.rect, Flow::Right);
  label(row, value, TextStyle::Monospace, colour);
  copy_glyph(ui, ui.within(widget.rect, Flow::Left).allocate(glyph_size), colour);
  return widget.clicked;
}

/// The rest of a row that starts with the name.
Ui named_row(Ui& ui, std::string_view name) {
  Ui row = ui.row(value_row_height);
  label(row, name, TextStyle::Body, ui.palette().weak_text);
  // Starts 124 from the row's left however wide the name is, so the values of successive rows line
  // up.
  return ui.within(row.area().inset({.left = 110 + 14}), Flow::Right);
}

}  // namespace

void tool_window_header(Ui& ui, Picture tool, std::string_view heading, std::string_view intro) {
  constexpr float mark = 60;
  constexpr float gap_start = mark + 6;
  constexpr float gap = 36;
  // 168 wide: the tool's mark from 0 to 60, the arrow from 66 to 102, and the tile from 108 to
  // 168, inset to 48 square.
  const Rect strip = ui.allocate({2 * mark + 6 + gap + 6, mark});
  ui.painter().picture({strip.x, strip.y, mark, mark}, tool);
  double_arrow(ui, {strip.x + gap_start, strip.y, gap, mark});
  brand_tile(ui, Rect{strip.right() - mark, strip.y, mark, mark}.inset(Margins::all(6)));
  ui.space(8);
  label(ui, heading, TextStyle::Heading);
  ui.space(8);
  label(ui, intro);
  ui.space(16);
}

void step_row(Ui& ui, int number, const std::vector<TextSpan>& pieces) {
  const Rect row =
      ui.nest({.left = step_indent}, Flow::Down, [&](Ui& text) { paragraph(text, pieces); });
  // Painted without allocating, so the number takes no room in the layout. It comes after the text
  // because nest returns the rectangle whose origin it needs.
  ui.painter().text(row.origin(), fmt::format("{}.", number), TextStyle::Strong, ui.palette().text);
}

void under_step(Ui& ui, const Draw& draw) { ui.nest({.left = step_indent}, Flow::Down, draw); }

void hint_row(Ui& ui, std::string_view text) {
  under_step(ui, [&](Ui& column) { hint_label(column, text); });
}

bool open_link_row(Ui& ui, std::string_view text) {
  const Painter painter = ui.painter();
  const Palette& palette = ui.palette();
  // The 44 are 12 on the left, 6 of spacing, 14 for the icon and 12 on the right.
  const float width = painter.measure(text, TextStyle::Strong).width + 44;
  // The indent is allocated and then cut off, so it takes up room but does not react to the
  // pointer.
  const Rect rect = ui.allocate({step_indent + width, 32}).inset({.left = step_indent});
  const WidgetResponse widget = ui.interact(rect, text);
  if (widget.hovered) {
    painter.fill(rect, widget.pressed ? palette.pressed_fill : palette.hover_fill, corner_radius);
  }
  painter.border(rect, {palette.border}, corner_radius);
  Ui row = ui.within(rect.inset({.left = 12}), Flow::Right);
  row.set_spacing(6);
  label(row, text, TextStyle::Strong);
  icon_external(painter, row.allocate(glyph_size), palette.text);
  return widget.clicked;
}

void TimedText::show(const Ui& ui, std::string text, Duration length) {
  text_ = std::move(text);
  // A second call replaces the text and starts the time anew.
  until_ = ui.context().time + length;
}

std::optional<std::string_view> TimedText::current(const Ui& ui) const {
  if (ui.context().time >= until_) return std::nullopt;
  // Requested in each frame that still has the text, so that the window keeps drawing until the
  // time is up and the text can go.
  ui.context().requests.animation = true;
  // A view into text_, valid until the next show or the end of this object.
  return text_;
}

void value_row(Ui& ui, std::string_view name, std::string_view value) {
  Ui row = named_row(ui, name);
  label(row, value, TextStyle::Monospace, ui.palette().weak_text);
  ui.space(2);
}

void copyable_value_row(Ui& ui, std::string_view name, std::string_view value, TimedText& copied) {
  Ui row = named_row(ui, name);
  if (copy_chip(row, value)) {
    ui.copy_to_clipboard(std::string(value));
    copied.show(ui, std::string(value), 1200ms);
  }
  // Checked after show, so the note appears in the very frame of the click. Rows can share one
  // TimedText, because the value tells which of them was clicked; rows with equal values show the
  // note together. Once the time is up, current is empty and equals no value, not even an empty
  // one.
  if (copied.current(ui) == value) {
    row.space(6);
    label(row, "Copied", TextStyle::Body, ui.palette().weak_text);
  }
  ui.space(4);
}

}  // namespace tavrin::gui
