/*
 * Builds form controls from `Ui` areas, painter shapes and the popup. Each claims a rectangle,
 * asks `interact` about it, then draws over it through further `Ui`s made by `within`. Choices
 * stay with the caller: `checkbox` and `drop_down` only report them, while `collapsible` flips the
 * caller's flag itself. A drop-down is a face, whose click opens a popup under the list's name,
 * and the entries inside that popup.
 */
#include "gui/kit/controls.h"

#include "gui/kit/containers.h"
#include "gui/kit/icons.h"
#include "gui/kit/label.h"
#include "gui/kit/text_field.h"

namespace tavrin::gui {
namespace {

constexpr Size mark_size{16, 16};
constexpr float entry_height = 26;
constexpr std::size_t most_entries_in_view = 7;

/// Room for a mark and a line of text, which are clicked as one.
WidgetResponse place_marked_text(Ui& ui, std::string_view text) {
  const float width = ui.painter().measure(text, TextStyle::Body).width;
  return ui.interact(ui.allocate({mark_size.width + item_spacing.width + width, 20}), text);
}

bool entry(Ui& menu, std::string_view text, bool selected) {
  const Palette& palette = menu.palette();
  const Rect rect = menu.allocate({menu.available_width(), entry_height});
  const WidgetResponse widget = menu.interact(rect, text);
  if (widget.hovered) menu.painter().fill(rect, palette.hover_fill, 5);
  Ui row = menu.within(rect.inset({.left = 4, .right = 4}), Flow::Right);
  row.set_spacing(4);
  const Rect mark = row.allocate(mark_size);
  if (selected) icon_check(menu.painter(), mark, palette.hyperlink);
  truncated_label(row, text, TextStyle::Body, palette.text, row.available_width());
  return widget.clicked;
}

// None unless an entry was clicked in this frame. An empty list shows its text instead, so it can
// choose nothing.
std::optional<std::size_t> entries(Ui& menu, const DropDownSpec& list) {
  std::optional<std::size_t> chosen;
  const Draw draw_all = [&](Ui& column) {
    // Without spacing, the entries are exactly `entry_height` apart, which the height of the
    // scrolling view relies on.
    column.set_spacing(0);
    for (std::size_t i = 0; i < list.entries.size(); ++i) {
      // An empty `selected` equals no index, so no entry gets the mark. The loop goes on after a
      // click, because the remaining entries must still be drawn.
      if (entry(column, list.entries[i], list.selected == i)) chosen = i;
    }
  };
  if (list.entries.empty()) {
    Ui row = menu.row(entry_height);
    row.space(4);
    label(row, list.text_when_empty, TextStyle::Body, menu.palette().weak_text);
  } else if (list.entries.size() <= most_entries_in_view) {
    draw_all(menu);
  } else {
    // Seven entries of 26 make a view 182 high; an eighth is reached by scrolling.
    const Rect view = menu.allocate({menu.available_width(), most_entries_in_view * entry_height});
    scroll_area(menu, list.name, view, {.right = 12}, Scroll::Free, draw_all);
  }
  return chosen;
}

WidgetResponse face(Ui& ui, const DropDownSpec& list) {
  const Palette& palette = ui.palette();
  const WidgetResponse widget = ui.interact(ui.allocate({list.width, field_height}), list.name);
  ui.painter().fill(widget.rect, palette.sunken_background, corner_radius);
  ui.painter().border(widget.rect, {widget.hovered ? palette.hyperlink : palette.border},
                      corner_radius);
  const Rect content = widget.rect.inset({.left = 8, .right = 8});
  // The chevron has a `Ui` of its own that fills from the right, so it takes no room from the row
  // of text. That row must leave it out by itself: the 24 below is 16 for the mark and 8 for a
  // gap.
  icon_chevron_down(ui.painter(), ui.within(content, Flow::Left).allocate(mark_size),
                    palette.weak_text);
  Ui row = ui.within(content, Flow::Right);
  truncated_label(row, list.face, TextStyle::Body, palette.text, content.width - 24);
  return widget;
}

}  // namespace

bool checkbox(Ui& ui, std::string_view text, bool checked) {
  const Painter painter = ui.painter();
  const Palette& palette = ui.palette();
  // The mark and the text are one target, so a click on either counts. The box is drawn from
  // `checked` as it was passed in, and a click shows once the caller passes the new state.
  const WidgetResponse widget = place_marked_text(ui, text);
  Ui row = ui.within(widget.rect, Flow::Right);
  const Rect box = row.allocate(mark_size);
  painter.fill(box, checked ? palette.hyperlink : palette.sunken_background, 4);
  painter.border(box, {checked || widget.hovered ? palette.hyperlink : palette.weak_text}, 4);
  if (checked) icon_check(painter, box, white);
  label(row, text);
  return widget.clicked;
}

void collapsible(Ui& ui, std::string_view title, bool& open, const Draw& draw) {
  const WidgetResponse widget = place_marked_text(ui, title);
  const Colour colour = widget.hovered ? ui.palette().hyperlink : ui.palette().muted_text();
  // Flipped before the chevron and the contents are drawn, so both show the new state in this same
  // frame.
  if (widget.clicked) open = !open;
  Ui row = ui.within(widget.rect, Flow::Right);
  row.set_spacing(2);
  (open ? icon_chevron_down : icon_chevron_right)(ui.painter(), row.allocate(mark_size), colour);
  label(row, title, TextStyle::Body, colour);
  // The indent of 18 is the mark's 16 and the row's spacing of 2, which lines the contents up with
  // the title.
  if (open) ui.nest({.left = mark_size.width + 2, .top = 4}, Flow::Down, draw);
}

std::optional<std::size_t> drop_down(Ui& ui, const DropDownSpec& list) {
  const WidgetResponse widget = face(ui, list);
  // Opening comes before the call to `popup`, so the list is drawn in the frame of the click. It
  // hangs 4 below the face's lower left corner.
  if (widget.clicked) open_popup(ui, list.name, widget.rect.at(0, 1) + Point{0, 4});
  std::optional<std::size_t> chosen;
  popup(ui, list.name, list.width, [&](Ui& menu) { chosen = entries(menu, list); });
  // Choosing the entry that is already selected closes the list too, and its index is still
  // returned.
  if (chosen) close_popup(ui);
  return chosen;
}

}  // namespace tavrin::gui
