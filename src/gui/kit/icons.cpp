/*
 * Draws small icons from shapes whose positions are fractions of the box, with (0, 0) at its top
 * left, so one drawing serves boxes of different sizes. Open strokes go through draw_lines, which
 * turns the fractions into positions, while circles, arcs and filled shapes go straight to the
 * Painter. Radii are fractions of the box's width, but stroke widths are plain lengths, so a
 * larger box gets longer lines and not thicker ones. The functions keep no state.
 */
#include "gui/kit/icons.h"

#include <numbers>

namespace tavrin::gui {
namespace {

constexpr float stroke_width = 1.4F;

/// Each line is a list of points, given as fractions of the box.
void draw_lines(const Painter& painter, Rect box, Stroke stroke,
                std::vector<std::vector<Point>> lines) {
  // The lists came by value, so each fraction can be overwritten with its position in place. A
  // second pass over the same list would scale it twice.
  for (std::vector<Point>& line : lines) {
    for (Point& point : line) point = box.at(point.x, point.y);
    painter.line(line, stroke);
  }
}

}  // namespace

void icon_play(const Painter& painter, Rect box, Colour colour) {
  // The corners run clockwise on a screen whose y grows downwards, as fill_polygon requires.
  painter.fill_polygon({box.at(0.18F, 0.18F), box.at(0.82F, 0.5F), box.at(0.18F, 0.82F)}, colour);
}

void icon_stop(const Painter& painter, Rect box, Colour colour) {
  // Rounded to whole physical pixels so that the square keeps its size when fill snaps its edges.
  // At a scale of 1, a box 20 wide gives 12.8, and so 13.
  const float side = painter.whole_pixels(0.64F * box.width);
  painter.fill(Rect::around(box.centre(), {side, side}), colour, 2);
}

void icon_reset(const Painter& painter, Rect box, Colour colour) {
  const Stroke stroke{colour, stroke_width};
  // Starts at the top and sweeps about 281 degrees clockwise, which leaves the gap at the upper
  // left. The head drawn next has its tip at the height of the arc's start.
  painter.arc(box.centre(), 0.34F * box.width, -std::numbers::pi_v<float> / 2, 4.9008846F, stroke);
  draw_lines(painter, box, stroke, {{{0.60F, 0.0F}, {0.42F, 0.16F}, {0.57F, 0.35F}}});
}

void icon_trash(const Painter& painter, Rect box, Colour colour) {
  draw_lines(painter, box, {colour, stroke_width},
             {{{0.12F, 0.27F}, {0.88F, 0.27F}},
              {{0.36F, 0.27F}, {0.39F, 0.08F}, {0.61F, 0.08F}, {0.64F, 0.27F}},
              {{0.22F, 0.27F}, {0.28F, 0.88F}, {0.72F, 0.88F}, {0.78F, 0.27F}}});
}

void icon_folder(const Painter& painter, Rect box, Colour colour) {
  const Stroke stroke{colour, stroke_width};
  const float side = box.width;
  // The margins are left, top, right and bottom, all taken from the width, so the box must be
  // square. The tab below starts on this outline's left edge and ends on its top edge, at 0.3.
  painter.outline(box.inset({0.04F * side, 0.3F * side, 0.04F * side, 0.115F * side}), stroke, 2);
  draw_lines(painter, box, stroke,
             {{{0.04F, 0.45F}, {0.04F, 0.18F}, {0.1F, 0.115F}, {0.37F, 0.115F}, {0.52F, 0.3F}}});
}

void icon_switch(const Painter& painter, Rect box, Colour colour) {
  draw_lines(painter, box, {colour, stroke_width},
             {{{0.1F, 0.34F}, {0.9F, 0.34F}},
              {{0.72F, 0.17F}, {0.9F, 0.34F}, {0.76F, 0.47F}},
              {{0.9F, 0.66F}, {0.1F, 0.66F}},
              {{0.24F, 0.53F}, {0.1F, 0.66F}, {0.28F, 0.83F}}});
}

void icon_external(const Painter& painter, Rect box, Colour colour) {
  draw_lines(painter, box, {colour, stroke_width},
             {{{0.2F, 0.82F}, {0.8F, 0.18F}}, {{0.5F, 0.18F}, {0.8F, 0.18F}, {0.8F, 0.48F}}});
}

void icon_check(const Painter& painter, Rect box, Colour colour) {
  draw_lines(painter, box, {colour, 2}, {{{0.275F, 0.5F}, {0.45F, 0.67F}, {0.75F, 0.33F}}});
}

void icon_chevron_down(const Painter& painter, Rect box, Colour colour) {
  draw_lines(painter, box, {colour, 1.6F}, {{{0.25F, 0.39F}, {0.5F, 0.64F}, {0.75F, 0.39F}}});
}

void icon_chevron_right(const Painter& painter, Rect box, Colour colour) {
  draw_lines(painter, box, {colour, 1.6F}, {{{0.3F, 0.25F}, {0.55F, 0.5F}, {0.3F, 0.75F}}});
}

void icon_key(const Painter& painter, Rect box, Colour colour) {
  const Stroke stroke{colour, 2.4F};
  painter.circle(box.at(0.28F, 0.7F), 0.2F * box.width, stroke);
  // The shaft runs at 45 degrees, and x + y is 0.98 all along it. Both teeth start at points with
  // that sum, so a moved shaft needs moved teeth.
  draw_lines(painter, box, stroke,
             {{{0.43F, 0.55F}, {0.86F, 0.12F}},
              {{0.8F, 0.18F}, {0.94F, 0.32F}},
              {{0.63F, 0.35F}, {0.75F, 0.47F}}});
}

void icon_person_with_key(const Painter& painter, Rect box, Colour colour) {
  constexpr float half_turn = std::numbers::pi_v<float>;
  const Stroke stroke{colour, 2};
  painter.circle(box.at(0.36F, 0.27F), 0.18F * box.width, stroke);
  // From the left over the top, but a fifth short of the half circle, to leave room for the key at
  // the right.
  painter.arc(box.at(0.36F, 0.93F), 0.31F * box.width, half_turn, 0.8F * half_turn, stroke);
  painter.circle(box.at(0.85F, 0.5F), 0.11F * box.width, stroke);
  draw_lines(painter, box, stroke,
             {{{0.85F, 0.63F}, {0.85F, 0.93F}, {0.97F, 0.93F}}, {{0.85F, 0.78F}, {0.95F, 0.78F}}});
}

void icon_back(const Painter& painter, Rect box, Colour colour) {
  // Across, the arms span 0.4 of a width that is 0.7 of the height, so 0.28 of the height against
  // 0.27 down: close to 45 degrees.
  draw_lines(painter, box, {colour, 1.6F}, {{{0.55F, 0.25F}, {0.15F, 0.52F}, {0.55F, 0.79F}}});
}

}  // namespace tavrin::gui
