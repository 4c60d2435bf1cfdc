/*
 * Decodes the bundled PNGs and scales bitmaps by way of stb, whose implementation is compiled
 * here. A `Colour` has the layout of one stb pixel with alpha last, so pixel buffers are passed
 * and copied without conversion.
 */
#include "gui/kit/bitmap.h"

#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STBI_NO_SIMD
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#include <stb/stb_image.h>
#include <stb/stb_image_resize.h>

#include "base/panic.h"
#include "base/scope.h"

namespace tavrin::gui {
namespace {

constexpr int channels = sizeof(Colour);
constexpr int alpha_channel = 3;

}  // namespace

Bitmap decode_picture(Picture picture) {
  const std::string_view png = png_of(picture);
  int width = 0;
  int height = 0;
  // stb converts to `channels` bytes per pixel whatever the PNG holds, and the copy below relies
  // on that.
  const Owned<stbi_uc, stbi_image_free> decoded(
      stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(png.data()),
                            static_cast<int>(png.size()), &width, &height, nullptr, channels));
  if (!decoded) panic("decode a bundled image");
  Bitmap bitmap(width, height);
  std::memcpy(bitmap.pixels.data(), decoded.get(), bitmap.pixels.size() * channels);
  return bitmap;
}

Bitmap resized(const Bitmap& bitmap, int width, int height) {
  Bitmap result(width, height);
  // The strides of 0 mean rows without gaps. Naming the alpha channel makes stb weight colours by
  // alpha, so transparent pixels do not tint the edges.
  stbir_resize_uint8_generic(reinterpret_cast<const stbi_uc*>(bitmap.pixels.data()), bitmap.width,
                             bitmap.height, 0, reinterpret_cast<stbi_uc*>(result.pixels.data()),
                             width, height, 0, channels, alpha_channel, 0, STBIR_EDGE_CLAMP,
                             STBIR_FILTER_CATMULLROM, STBIR_COLORSPACE_LINEAR, nullptr);
  return result;
}

}  // namespace tavrin::gui
