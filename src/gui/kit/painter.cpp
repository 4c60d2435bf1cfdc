/*
 * Turns shapes and text in logical units into ImGui draw commands in physical pixels, by way of
 * the view's scale. Rectangles to fill, borders, pictures and text are snapped to whole pixels for
 * sharp edges, while the strokes of icons keep their fractions so that they meet where they were
 * drawn to meet. Commands go to the current ImGui window's list, and later ones cover earlier
 * ones. Fonts, pictures and the hook for drawn text come from the Context, which must outlive the
 * Painter.
 */
#include "gui/kit/painter.h"

#include <algorithm>
#include <limits>

#include "gui/kit/toolkit.h"

namespace tavrin::gui {
namespace {

constexpr int arc_segments = 28;

// Looked up at each use, since it belongs to the window being built; without a current window
// there is no list.
ImDrawList& shapes() { return *ImGui::GetWindowDrawList(); }

void stroke_rectangle(ImRect centre_line, float radius, Colour colour, float width) {
  shapes().PathRect(centre_line.Min, centre_line.Max, radius);
  // PathStroke also empties the path, so the next shape starts afresh.
  shapes().PathStroke(packed(colour), ImDrawFlags_Closed, width);
}

}  // namespace

float Painter::scale() const { return context_.view.scale; }

float Painter::whole_pixels(float length) const {
  // At a scale of 1.5, a length of 1 is 1.5 pixels, rounds to 2 and returns as 1.33. The minimum
  // keeps a hairline visible at small scales.
  return std::max(std::round(length * scale()), 1.0F) / scale();
}

void Painter::fill(Rect rect, Colour colour, float radius) const {
  const ImRect box = snapped(rect, scale());
  shapes().AddRectFilled(box.Min, box.Max, packed(colour), radius * scale());
}

void Painter::fill_circle(Point centre, float radius, Colour colour) const {
  shapes().AddCircleFilled(physical(centre, scale()), radius * scale(), packed(colour),
                           arc_segments);
}

void Painter::fill_polygon(const std::vector<Point>& corners, Colour colour) const {
  for (const Point corner : corners) shapes().PathLineTo(physical(corner, scale()));
  shapes().PathFillConvex(packed(colour));
}

void Painter::border(Rect rect, Stroke stroke, float radius) const {
  const float width = whole_pixels(stroke.width) * scale();
  ImRect box = snapped(rect, scale());
  // A stroke lies half on each side of its path, so the path moves in by half the width. The
  // radius shrinks as much, which keeps the outer corner at the radius asked for.
  box.Expand(-width / 2);
  stroke_rectangle(box, radius * scale() - width / 2, stroke.colour, width);
}

void Painter::outline(Rect rect, Stroke stroke, float radius) const {
  stroke_rectangle({physical(rect.origin(), scale()), physical(rect.at(1, 1), scale())},
                   radius * scale(), stroke.colour, stroke.width * scale());
}

void Painter::circle(Point centre, float radius, Stroke stroke) const {
  // The toolkit takes half a pixel off the radius.
  shapes().AddCircle(physical(centre, scale()), radius * scale() + 0.5F, packed(stroke.colour),
                     arc_segments, stroke.width * scale());
}

void Painter::line(const std::vector<Point>& points, Stroke stroke) const {
  // Segments are stroked one by one, and the dots below, as wide as the stroke, fill the notches
  // where they meet. A single point gives just a dot. Dots and segments overlap, so joints come
  // out even with an opaque colour.
  for (std::size_t i = 1; i < points.size(); ++i) {
    shapes().PathLineTo(physical(points[i - 1], scale()));
    shapes().PathLineTo(physical(points[i], scale()));
    shapes().PathStroke(packed(stroke.colour), ImDrawFlags_None, stroke.width * scale());
  }
  for (const Point point : points) fill_circle(point, stroke.width / 2, stroke.colour);
}

void Painter::arc(Point centre, float radius, float from, float sweep, Stroke stroke) const {
  shapes().PathArcTo(physical(centre, scale()), radius * scale(), from, from + sweep, arc_segments);
  shapes().PathStroke(packed(stroke.colour), ImDrawFlags_None, stroke.width * scale());
  for (const float angle : {from, from + sweep}) {
    // In logical units, because fill_circle applies the scale itself. With y growing downwards,
    // larger angles turn clockwise.
    const Point end = centre + Point{radius * std::cos(angle), radius * std::sin(angle)};
    fill_circle(end, stroke.width / 2, stroke.colour);
  }
}

void Painter::picture(Rect square, Picture picture) const {
  const float side = std::round(square.width * scale());
  const int pixels = static_cast<int>(side);
  // One bitmap for each picture and size in pixels, decoded and resized on first use. A new scale
  // adds an entry beside the old.
  Bitmap& bitmap = context_.pictures[{picture, pixels}];
  if (bitmap.pixels.empty()) bitmap = resized(decode_picture(picture), pixels, pixels);
  const ImVec2 corner = snapped(square.origin(), scale());
  // The bitmap's address serves as the texture, and rasterise reads it back as a Bitmap, so the
  // entry must stay in place until the frame is rasterised. Corner and side are whole pixels,
  // which maps each texel to one pixel.
  shapes().AddImage(&bitmap, corner, {corner.x + side, corner.y + side});
}

Size Painter::measure(std::string_view text, TextStyle style) const {
  const ImFont& font = context_.fonts.font_for(style, text);
  // Empty text has no width but keeps the height of a line, so a layout does not collapse around
  // it.
  if (text.empty()) return {0, font.FontSize / scale()};
  const ImVec2 size = font.CalcTextSizeA(font.FontSize, std::numeric_limits<float>::max(), 0,
                                         text.data(), text.data() + text.size());
  return {size.x / scale(), font.FontSize / scale()};
}

void Painter::text(Point top_left, std::string_view text, TextStyle style, Colour colour) const {
  if (text.empty()) return;
  const ImFont& font = context_.fonts.font_for(style, text);
  shapes().AddText(&font, font.FontSize, snapped(top_left, scale()), packed(colour), text.data(),
                   text.data() + text.size());
  // The hook gets the rectangle in logical units, before snapping, and hears nothing of empty
  // text.
  if (context_.on_text) {
    const Size size = measure(text, style);
    context_.on_text(text, {top_left.x, top_left.y, size.width, size.height});
  }
}

void Painter::centred_text(Point centre, std::string_view text, TextStyle style,
                           Colour colour) const {
  this->text(Rect::around(centre, measure(text, style)).origin(), text, style, colour);
}

}  // namespace tavrin::gui
