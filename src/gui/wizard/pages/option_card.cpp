/*
 * Draws a card that can be picked, with an optional icon header, a title and a description, and
 * reports a click on it. The contents are laid out first, because the frame's rectangle is known
 * only afterwards; it then serves as click area and border.
 */
#include "gui/kit/containers.h"
#include "gui/wizard/pages/page.h"

namespace tavrin::gui {
namespace {

constexpr float card_radius = 16;
constexpr float tall_content_height = 148;

void card_header(Ui& ui, const OptionCard& card) {
  const Painter painter = ui.painter();
  const Colour accent = ui.palette().hyperlink;
  Ui row = ui.row(24);
  card.icon(painter, row.allocate({24, 24}), accent);
  if (card.selected) {
    // A second layout over the same row, running leftwards, puts the mark at the far end.
    const Rect mark = ui.within(row.area(), Flow::Left).allocate({16, 16});
    painter.fill_circle(mark.centre(), 8, accent);
    icon_check(painter, mark, white);
  }
  ui.space(8);
  // As tall as the badge, so that the titles of neighbouring cards line up.
  Ui badge = ui.row(17);
  if (card.recommended) label(badge, "Recommended", TextStyle::Badge, accent);
  ui.space(3);
}

}  // namespace

bool option_card(Ui& ui, const OptionCard& card) {
  const Palette& palette = ui.palette();
  const FrameStyle style{
      .margins = Margins::all(10), .fill = palette.faint_background, .radius = card_radius};
  const Rect rect = frame(ui, style, [&](Ui& content) {
    if (card.icon) card_header(content, card);
    label(content, card.title, TextStyle::Strong);
    content.space(6);
    label(content, card.description, TextStyle::Detail, palette.weak_text);
    // Brings cards with an icon to one height: with 100 used and an item spacing of 8, it adds 148
    // - 100 - 8 = 40.
    if (card.icon) content.space(tall_content_height - content.used() - item_spacing.height);
  });
  const WidgetResponse widget = ui.interact(rect, card.title, card_radius);
  const Colour at_rest = widget.hovered ? palette.border.mixed(palette.hyperlink) : palette.border;
  ui.painter().border(rect, {card.selected ? palette.hyperlink : at_rest, 2}, card_radius);
  return widget.clicked;
}

}  // namespace tavrin::gui
