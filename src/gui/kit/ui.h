#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "gui/kit/input.h"
#include "gui/kit/painter.h"

namespace tavrin::gui {

/// Between neighbours in a row and in a column.
inline constexpr Size item_spacing{8, 3};
inline constexpr float corner_radius = 6;
inline constexpr float max_window_height = 2400;

/// How an area places its widgets. In a row, `Right` or `Left`, they are centred vertically.
enum class Flow { Down, DownCentred, Right, Left };

struct WidgetResponse {
  Rect rect;
  bool hovered = false;
  bool pressed = false;
  bool clicked = false;  ///< Also by Enter or Space while it has the focus.
  bool has_focus = false;
};

class Ui;
using Draw = std::function<void(Ui&)>;

/// An area of a window, for one frame. Widgets are functions that take room from it and paint
/// there.
class Ui {
 public:
  Ui(Context& context, Rect area, Flow flow = Flow::Down);

  Rect area() const { return area_; }
  Flow flow() const { return flow_; }
  float available_width() const;

  /// How far the widgets and spaces reach from the start of the area.
  float used() const { return used_; }

  void set_spacing(float spacing) { spacing_ = spacing; }
  void space(float length);
  Rect allocate(Size size);

  /// Takes a row of this column.
  Ui row(float height, Flow flow = Flow::Right);

  /// Any area of the window. It takes no room here.
  Ui within(Rect area, Flow flow = Flow::Down) const { return {context_, area, flow}; }

  /// Draws a column inside the margins, then takes the room that it needed.
  Rect nest(Margins margins, Flow flow, const Draw& draw);

  /// Makes a rectangle clickable and reachable by Tab, and shows the hand over it.
  WidgetResponse interact(Rect rect, std::string_view name, float radius = corner_radius) const;

  /// Whether the key was pressed for this frame, and no widget has taken it.
  bool take_key(Key key) const;

  Painter painter() const { return Painter(context_); }
  const Palette& palette() const;
  Context& context() const { return context_; }

  void copy_to_clipboard(const std::string& text) const;

  /// Up to `max_window_height`. A change of one pixel or less is ignored.
  void set_window_height(float height) const;
  void close_window() const;

 private:
  bool is_row() const { return flow_ == Flow::Right || flow_ == Flow::Left; }

  Context& context_;
  Rect area_;
  Flow flow_;
  float spacing_;
  float next_ = 0;
  float used_ = 0;
};

}  // namespace tavrin::gui
