#pragma once

#include <string_view>
#include <vector>

#include "gui/kit/fonts.h"
#include "gui/kit/geometry.h"

namespace tavrin::gui {

struct Context;

struct Stroke {
  Colour colour;
  float width = 1;
};

/// Draws shapes and single lines of text. Any text is drawn as it is: none is a format or a name.
class Painter {
 public:
  explicit Painter(Context& context) : context_(context) {}

  void fill(Rect rect, Colour colour, float radius = 0) const;
  void fill_circle(Point centre, float radius, Colour colour) const;

  /// Convex, and given clockwise.
  void fill_polygon(const std::vector<Point>& corners, Colour colour) const;

  /// Within the rectangle, and a whole number of physical pixels wide.
  void border(Rect rect, Stroke stroke, float radius = 0) const;

  /// Centred on the rectangle's edge, as the other strokes of an icon are.
  void outline(Rect rect, Stroke stroke, float radius) const;
  void circle(Point centre, float radius, Stroke stroke) const;

  /// With round ends and joints.
  void line(const std::vector<Point>& points, Stroke stroke) const;

  /// Angles are radians, clockwise from the right.
  void arc(Point centre, float radius, float from, float sweep, Stroke stroke) const;

  void picture(Rect square, Picture picture) const;

  Size measure(std::string_view text, TextStyle style) const;
  void text(Point top_left, std::string_view text, TextStyle style, Colour colour) const;
  void centred_text(Point centre, std::string_view text, TextStyle style, Colour colour) const;

  /// The nearest length of whole physical pixels, and at least one.
  float whole_pixels(float length) const;

 private:
  float scale() const;

  Context& context_;
};

}  // namespace tavrin::gui
