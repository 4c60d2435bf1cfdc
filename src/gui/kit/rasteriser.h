#pragma once

#include "gui/kit/bitmap.h"

struct ImDrawData;

namespace tavrin::gui {

/// Blends a frame's triangles into an opaque bitmap, so that a window needs no GPU. Each texture is
/// a `Bitmap` that is drawn at its own size.
void rasterise(const ImDrawData& frame, Bitmap& target);

}  // namespace tavrin::gui
