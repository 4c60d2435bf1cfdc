/*
 * Rebuilds the Tab order in each frame, and steps the focus through the order that the last frame
 * left.
 */
#include "gui/kit/focus.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_internal.h>

namespace tavrin::gui {

void Focus::begin_frame() {
  if (std::ranges::find(order_, focused_) == order_.end()) focused_ = 0;
  order_.clear();
  repeats_.clear();
}

WidgetId Focus::enter(std::string_view name) {
  const WidgetId hash = ImHashData(name.data(), name.size(), 1);
  // A name's second widget gets the hash plus 1, so identities last while equal names keep their
  // order.
  return order_.emplace_back(hash + repeats_[hash]++);
}

void Focus::step(bool backwards) {
  if (order_.empty()) return;
  if (backwards) std::ranges::reverse(order_);
  auto next = std::ranges::find(order_, focused_);
  if (next != order_.end()) ++next;
  focused_ = next == order_.end() ? order_.front() : *next;
}

}  // namespace tavrin::gui
