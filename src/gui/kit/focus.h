#pragma once

#include <map>
#include <string_view>
#include <vector>

namespace tavrin::gui {

/// Zero is no widget.
using WidgetId = unsigned;

/// The identities of a window's widgets, and which of them has the keyboard.
class Focus {
 public:
  void begin_frame();

  /// The identity of the next widget, which takes its place in the Tab order. The name may be any
  /// text, and may repeat.
  WidgetId enter(std::string_view name);

  /// Takes the widgets entered so far out of the Tab order, because something now covers them.
  void cover() { order_.clear(); }

  /// Before `begin_frame`: goes to the next widget of the last frame, or to the one before.
  void step(bool backwards);

  void give_to(WidgetId widget) { focused_ = widget; }
  bool is_on(WidgetId widget) const { return focused_ == widget; }

 private:
  std::map<WidgetId, unsigned> repeats_;
  std::vector<WidgetId> order_;
  WidgetId focused_ = 0;
};

}  // namespace tavrin::gui
