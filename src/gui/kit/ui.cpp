/*
 * Hands out rectangles along one axis of an area and makes them react to pointer and keys. Layout
 * is in logical pixels, and `interact` converts to physical ones for the toolkit. The pressed key
 * and the requests to the window live in the shared context, so a key that one widget takes is
 * gone for those after it.
 */
#include "gui/kit/ui.h"

#include <algorithm>

#include "gui/kit/toolkit.h"

namespace tavrin::gui {

Ui::Ui(Context& context, Rect area, Flow flow)
    : context_(context),
      area_(area),
      flow_(flow),
      spacing_(is_row() ? item_spacing.width : item_spacing.height) {}

float Ui::available_width() const { return std::max(area_.width - (is_row() ? next_ : 0), 0.0F); }

// `used_` stops at the end of the widget, while `allocate` then moves `next_` on by the spacing.
// Two widgets of 20 in a column with spacing 3 leave `used_` at 43 and `next_` at 46.
void Ui::space(float length) { used_ = next_ += length; }

Rect Ui::allocate(Size size) {
  // Starts centred on both axes. The code below replaces the coordinate along the flow, and `Down`
  // also aligns to the left edge.
  Rect rect = Rect::around(area_.centre(), size);
  if (is_row()) {
    rect.x = flow_ == Flow::Right ? area_.x + next_ : area_.right() - next_ - size.width;
  } else {
    rect.y = area_.y + next_;
    if (flow_ == Flow::Down) rect.x = area_.x;
  }
  space(is_row() ? size.width : size.height);
  next_ += spacing_;
  return rect;
}

Ui Ui::row(float height, Flow flow) { return within(allocate({available_width(), height}), flow); }

Rect Ui::nest(Margins margins, Flow flow, const Draw& draw) {
  // The height is known only after drawing, so the contents are drawn first, at the place that
  // `allocate` takes afterwards. Contents of 43 with margins of 10 above and below take 63.
  Ui column = within(area_.inset({.top = next_}).inset(margins), flow);
  draw(column);
  return allocate({area_.width, margins.top + column.used() + margins.bottom});
}

WidgetResponse Ui::interact(Rect rect, std::string_view name, float radius) const {
  const WidgetId id = context_.focus.enter(name);
  const ImRect box = snapped(rect, context_.view.scale);
  WidgetResponse response{.rect = rect, .has_focus = context_.focus.is_on(id)};
  ImGui::KeepAliveID(id);
  // False for a rectangle that is clipped away. It then ignores the pointer, but the keyboard
  // still works on it.
  if (ImGui::ItemAdd(box, id)) {
    response.clicked = ImGui::ButtonBehavior(box, id, &response.hovered, &response.pressed);
  }
  if (response.hovered) context_.requests.cursor = Cursor::Hand;
  if (response.has_focus) {
    response.clicked |= take_key(Key::Enter) || take_key(Key::Space);
    // The ring lies 3 outside the widget, and its radius grows by as much to stay parallel: 6
    // becomes 9.
    painter().border(rect.inset(Margins::all(-3)), {palette().hyperlink.faded(0.6F), 2},
                     radius + 3);
  }
  return response;
}

bool Ui::take_key(Key key) const {
  if (!context_.key || context_.key->key != key) return false;
  context_.key.reset();
  return true;
}

const Palette& Ui::palette() const { return palette_of(context_.view.look); }

void Ui::copy_to_clipboard(const std::string& text) const { context_.clipboard.write(text); }

void Ui::set_window_height(float height) const {
  height = std::min(std::ceil(height), max_window_height);
  if (std::abs(height - context_.view.size.height) <= 1) return;
  context_.view.size.height = height;
  context_.unsettled = true;
}

void Ui::close_window() const { context_.requests.close = true; }

}  // namespace tavrin::gui
