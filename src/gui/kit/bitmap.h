/*
 * Holds an image as one vector of colours, which is filled from a bundled picture or by scaling
 * another bitmap.
 */
#pragma once

#include <vector>

#include "gui/kit/assets.h"
#include "gui/kit/palette.h"

namespace tavrin::gui {

/// Physical pixels, row by row from the top.
struct Bitmap {
  Bitmap() = default;
  Bitmap(int columns, int rows, Colour fill = transparent)
      : width(columns), height(rows), pixels(static_cast<std::size_t>(columns) * rows, fill) {}

  // Both coordinates must lie inside the bitmap. At a width of 10, (3, 2) is pixel 23.
  Colour& at(int x, int y) { return pixels[y * width + x]; }
  const Colour& at(int x, int y) const { return pixels[y * width + x]; }

  int width = 0;
  int height = 0;
  std::vector<Colour> pixels;
};

Bitmap decode_picture(Picture picture);
Bitmap resized(const Bitmap& bitmap, int width, int height);

}  // namespace tavrin::gui
