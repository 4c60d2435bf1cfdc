#pragma once

// All in logical pixels: only the painter and the window know the display's scale.
namespace tavrin::gui {

struct Point {
  float x = 0;
  float y = 0;

  friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
};

struct Size {
  float width = 0;
  float height = 0;

  bool operator==(const Size&) const = default;
};

struct Margins {
  float left = 0;
  float top = 0;
  float right = 0;
  float bottom = 0;

  static constexpr Margins all(float margin) { return {margin, margin, margin, margin}; }
};

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;

  static Rect around(Point centre, Size size) {
    return {centre.x - size.width / 2, centre.y - size.height / 2, size.width, size.height};
  }

  float right() const { return x + width; }
  float bottom() const { return y + height; }
  Point origin() const { return {x, y}; }
  Point centre() const { return at(0.5F, 0.5F); }

  /// The point at these fractions of the width and the height.
  Point at(float across, float down) const { return {x + across * width, y + down * height}; }

  Rect inset(Margins by) const {
    return {x + by.left, y + by.top, width - by.left - by.right, height - by.top - by.bottom};
  }

  bool contains(Point p) const { return p.x >= x && p.x < right() && p.y >= y && p.y < bottom(); }
};

}  // namespace tavrin::gui
