#include "gui/kit/instructions.h"

#include <fmt/format.h>

#include "gui/kit/context.h"
#include "gui/kit/icons.h"

namespace tavrin::gui {
namespace {

constexpr float step_indent = 22 + item_spacing.width;
constexpr Size glyph_size{14, 14};
constexpr float value_row_height = 23;

void double_arrow(const Ui& ui, Point left, Point right) {
  constexpr float head = 6;
  const Stroke stroke{ui.palette().weak_text.mixed(ui.palette().border), 1.4F};
  const Painter painter = ui.painter();
  painter.line({left, right}, stroke);
  painter.line({left + Point{head, -head}, left, left + Point{head, head}}, stroke);
  painter.line({right + Point{-head, -head}, right, right + Point{-head, head}}, stroke);
}

void brand_tile(const Ui& ui, Rect tile) {
  const float radius = 0.22F * tile.width;
  ui.painter().fill(tile, white, radius);
  ui.painter().border(tile, {ui.palette().border}, radius);
  ui.painter().picture(tile.inset(Margins::all(0.14F * tile.width)), Picture::BrandMark);
}

void copy_glyph(const Ui& ui, Rect box, Colour colour) {
  const float shift = 0.28F * box.width;
  const Rect front = box.inset({.top = shift, .right = shift});
  ui.painter().outline(box.inset({.left = shift, .bottom = shift}), {colour, 1.2F}, 2);
  ui.painter().fill(front, ui.palette().background, 2);
  ui.painter().outline(front, {colour, 1.2F}, 2);
}

bool copy_chip(Ui& ui, std::string_view value) {
  const float width = ui.painter().measure(value, TextStyle::Monospace).width + 24;
  const WidgetResponse widget = ui.interact(ui.allocate({width, value_row_height}), value);
  const Colour colour = widget.hovered ? ui.palette().hyperlink : ui.palette().text;
  Ui row = ui.within(widget.rect, Flow::Right);
  label(row, value, TextStyle::Monospace, colour);
  copy_glyph(ui, ui.within(widget.rect, Flow::Left).allocate(glyph_size), colour);
  return widget.clicked;
}

/// The rest of a row that starts with the name.
Ui named_row(Ui& ui, std::string_view name) {
  Ui row = ui.row(value_row_height);
  label(row, name, TextStyle::Body, ui.palette().weak_text);
  return ui.within(row.area().inset({.left = 110 + 14}), Flow::Right);
}

}  // namespace

void tool_window_header(Ui& ui, Picture tool, std::string_view heading, std::string_view intro) {
  constexpr Size tile{52, 52};
  Ui strip = ui.row(tile.height);
  strip.set_spacing(12);
  ui.painter().picture(strip.allocate(tile), tool);
  const Rect gap = strip.allocate({28, 0});
  double_arrow(ui, gap.origin(), gap.at(1, 0));
  brand_tile(ui, strip.allocate(tile));
  ui.space(16);
  label(ui, heading, TextStyle::Heading);
  ui.space(8);
  label(ui, intro);
  ui.space(16);
}

void step_row(Ui& ui, int number, const std::vector<TextSpan>& pieces) {
  const Rect row =
      ui.nest({.left = step_indent}, Flow::Down, [&](Ui& text) { paragraph(text, pieces); });
  ui.painter().text(row.origin(), fmt::format("{}.", number), TextStyle::Strong, ui.palette().text);
}

void under_step(Ui& ui, const Draw& draw) { ui.nest({.left = step_indent}, Flow::Down, draw); }

void hint_row(Ui& ui, std::string_view text) {
  under_step(ui, [&](Ui& column) { hint_label(column, text); });
}

bool open_link_row(Ui& ui, std::string_view text) {
  const Painter painter = ui.painter();
  const Palette& palette = ui.palette();
  const float width = painter.measure(text, TextStyle::Strong).width + 44;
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
  until_ = ui.context().time + length;
}

std::optional<std::string_view> TimedText::current(const Ui& ui) const {
  if (ui.context().time >= until_) return std::nullopt;
  ui.context().requests.animation = true;
  return text_;
}

void value_row(Ui& ui, std::string_view name, std::string_view value) {
  Ui row = named_row(ui, name);
  label(row, value, TextStyle::Monospace, ui.palette().weak_text);
}

void copyable_value_row(Ui& ui, std::string_view name, std::string_view value, TimedText& copied) {
  Ui row = named_row(ui, name);
  if (copy_chip(row, value)) {
    ui.copy_to_clipboard(std::string(value));
    copied.show(ui, std::string(value), 1200ms);
  }
  if (copied.current(ui) != value) return;
  row.space(6);
  label(row, "Copied", TextStyle::Body, ui.palette().weak_text);
}

}  // namespace tavrin::gui
