/*
 * Draws a finished ImGui frame into a bitmap on the processor. Each command is limited to its clip
 * rectangle and split into triangles, each triangle into rows, and each row into pixels that are
 * blended over what is there. Lists, commands and triangles run in the order ImGui gives them,
 * since later shapes must cover earlier ones. Textures are Bitmap pointers carried in the
 * commands, as Painter::picture puts them there.
 */
#include "gui/kit/rasteriser.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <span>

#include <imgui.h>

namespace tavrin::gui {
namespace {

/// A pixel belongs to the range in which its centre lies, so neighbouring triangles share none.
struct PixelRange {
  PixelRange(float from, float to) : begin(pixel_from(from)), end(pixel_from(to)) {}

  // Ranges include their begin and exclude their end. From 1.2 to 3.5 gives pixels 1 and 2, and a
  // neighbour that starts at 3.5 begins with pixel 3.
  static int pixel_from(float edge) { return static_cast<int>(std::ceil(edge - 0.5F)); }

  PixelRange within(PixelRange limit) const {
    // Ranges that do not meet give an end at or before the begin, and loops over them do nothing.
    limit.begin = std::max(begin, limit.begin);
    limit.end = std::min(end, limit.end);
    return limit;
  }

  int begin;
  int end;
};

struct Clip {
  PixelRange columns;
  PixelRange rows;
};

/// Sorted from top to bottom.
using Triangle = std::array<ImDrawVert, 3>;

float doubled_area(const Triangle& triangle) {
  const auto& [a, b, c] = triangle;
  // The sign depends on the winding. Gradient divides by it signed, so triangles of either winding
  // get the same slopes.
  return (b.pos.x - a.pos.x) * (c.pos.y - a.pos.y) - (c.pos.x - a.pos.x) * (b.pos.y - a.pos.y);
}

/// A value of the three corners, spread over the triangle.
class Gradient {
 public:
  Gradient(const Triangle& triangle, auto value_of)
      : origin_(triangle[0].pos), value_(value_of(triangle[0])) {
    const auto& [a, b, c] = triangle;
    const float to_b = (value_of(b) - value_) / doubled_area(triangle);
    const float to_c = (value_of(c) - value_) / doubled_area(triangle);
    // The change for each pixel across and down, such that the plane passes through all three
    // values. For corners (0, 0), (4, 0) and (0, 4) with values 0, 4 and 0, the slope is (1, 0).
    slope_ = {to_b * (c.pos.y - a.pos.y) - to_c * (b.pos.y - a.pos.y),
              to_c * (b.pos.x - a.pos.x) - to_b * (c.pos.x - a.pos.x)};
  }

  /// At a pixel's centre, rounded down into [0, limit).
  int at(int x, int y, int limit) const {
    const float value = value_ + slope_.x * (static_cast<float>(x) + 0.5F - origin_.x) +
                        slope_.y * (static_cast<float>(y) + 0.5F - origin_.y);
    // Rounding near an edge can carry the value slightly outside, and the clamp keeps it a valid
    // index.
    return static_cast<int>(std::clamp(value, 0.0F, static_cast<float>(limit - 1)));
  }

 private:
  ImVec2 origin_;
  float value_;
  ImVec2 slope_;
};

float crossing(ImVec2 top, ImVec2 bottom, float y) {
  // Never divides by zero from columns_of: a row's centre lies at or below the top of the side
  // chosen for it and above its bottom, so level sides are not chosen.
  return top.x + (bottom.x - top.x) * (y - top.y) / (bottom.y - top.y);
}

PixelRange columns_of(const Triangle& triangle, int row) {
  const auto& [a, b, c] = triangle;
  const float y = static_cast<float>(row) + 0.5F;
  const float one = crossing(a.pos, c.pos, y);
  // The long side runs from top to bottom corner; the other boundary changes sides at the middle
  // corner. This is why the corners must be sorted.
  const float other = y < b.pos.y ? crossing(a.pos, b.pos, y) : crossing(b.pos, c.pos, y);
  return {std::min(one, other), std::max(one, other)};
}

// A product of two channels where 255 stands for one, rounded to the nearest.
int product(int a, int b) { return (a * b + 127) / 255; }

void blend(Colour& pixel, Colour texel, Colour tint, int opacity) {
  const int alpha = product(texel.alpha, opacity);
  const auto over = [alpha](int source, int below) {
    return static_cast<std::uint8_t>((source * alpha + below * (255 - alpha) + 127) / 255);
  };
  // The alpha is left at its default of 255, so a painted pixel is opaque. Black at an alpha of
  // 128 over white gives 127.
  pixel = {over(product(texel.red, tint.red), pixel.red),
           over(product(texel.green, tint.green), pixel.green),
           over(product(texel.blue, tint.blue), pixel.blue)};
}

// Within a triangle only the opacity varies, for smooth edges: nothing draws a colour gradient.
void fill(Triangle triangle, const Bitmap& texture, const Clip& clip, Bitmap& target) {
  std::ranges::sort(triangle, {}, [](const ImDrawVert& corner) { return corner.pos.y; });
  // Triangles without area cover nothing, and the gradients below would divide by zero.
  if (std::abs(doubled_area(triangle)) < 1e-4F) return;

  // Reads the packed colour's bytes in the order of Colour's fields, so packing must use that
  // order too.
  const auto tint = std::bit_cast<Colour>(triangle[0].col);
  const ImVec2 size(static_cast<float>(texture.width), static_cast<float>(texture.height));
  const Gradient across(triangle, [&](const ImDrawVert& corner) { return corner.uv.x * size.x; });
  const Gradient down(triangle, [&](const ImDrawVert& corner) { return corner.uv.y * size.y; });
  const Gradient opacity(triangle, [](const ImDrawVert& corner) {
    // The half makes the later rounding down round to the nearest.
    return static_cast<float>(std::bit_cast<Colour>(corner.col).alpha) + 0.5F;
  });

  const PixelRange rows = PixelRange(triangle[0].pos.y, triangle[2].pos.y).within(clip.rows);
  for (int y = rows.begin; y < rows.end; ++y) {
    const PixelRange columns = columns_of(triangle, y).within(clip.columns);
    for (int x = columns.begin; x < columns.end; ++x) {
      const Colour texel =
          texture.at(across.at(x, y, texture.width), down.at(x, y, texture.height));
      blend(target.at(x, y), texel, tint, opacity.at(x, y, 256));
    }
  }
}

void run_command(const ImDrawList& list, const ImDrawCmd& command, Bitmap& target) {
  const ImVec4 box = command.ClipRect;
  // Limited to the target as well, so that no pixel outside the bitmap is touched. Positions count
  // as pixels of the target without any offset.
  const Clip clip{PixelRange(box.x, box.z).within({0, static_cast<float>(target.width)}),
                  PixelRange(box.y, box.w).within({0, static_cast<float>(target.height)})};
  const auto& texture = *static_cast<const Bitmap*>(command.TextureId);
  // The indices count from the command's own offset, not from the start of the list's vertices.
  const ImDrawVert* corners = list.VtxBuffer.Data + command.VtxOffset;
  const std::span indices(list.IdxBuffer.Data + command.IdxOffset, command.ElemCount);
  for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
    fill({corners[indices[i]], corners[indices[i + 1]], corners[indices[i + 2]]}, texture, clip,
         target);
  }
}

}  // namespace

void rasterise(const ImDrawData& frame, Bitmap& target) {
  for (const ImDrawList* list : std::span(frame.CmdLists, frame.CmdListsCount)) {
    for (const ImDrawCmd& command : list->CmdBuffer) run_command(*list, command, target);
  }
}

}  // namespace tavrin::gui
