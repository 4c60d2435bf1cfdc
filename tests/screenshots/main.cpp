// screenshots FOLDER SCALE: renders every scene into that folder.

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "screenshots/scene.h"

using namespace tavrin;

namespace {

// Each call has its own rig, and `prepare` acts on it before the pixels are read, so that a click
// or a hover shows in the picture.
gui::Bitmap render(const test::Scene& scene, float scale, gui::Look look) {
  test::Rig rig({scene.size, scale, look}, scene.draw);
  scene.prepare(rig);
  return rig.pixels();
}

/// On grey, which sets either look off from the page that shows it.
gui::Bitmap side_by_side(const gui::Bitmap& left, const gui::Bitmap& right, int gap) {
  // The gap goes left, right and between: two bitmaps of 100 by 50 with a gap of 6 give 218 by 62.
  // Both must have the same size, as the left one's height drives the loop.
  gui::Bitmap both(2 * left.width + 3 * gap, left.height + 2 * gap, {174, 177, 184});
  for (int y = 0; y < left.height; ++y) {
    std::copy_n(&left.at(0, y), left.width, &both.at(gap, gap + y));
    std::copy_n(&right.at(0, y), right.width, &both.at(2 * gap + left.width, gap + y));
  }
  return both;
}

std::string encode_png(const gui::Bitmap& bitmap) {
  std::string png;
  // Without captures, the lambda converts to the C callback that stb expects; the string reaches
  // it through the context pointer.
  const auto append = [](void* to, void* bytes, int size) {
    static_cast<std::string*>(to)->append(static_cast<char*>(bytes), size);
  };
  // Four bytes a pixel; a stride of 0 tells stb that the rows are packed.
  stbi_write_png_to_func(append, &png, bitmap.width, bitmap.height, 4, bitmap.pixels.data(), 0);
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args = platform::start_process(argc, argv);
  const Path folder = args.at(1);
  const float scale = std::stof(args.at(2));
  platform::create_directories(folder);
  // The makers were registered by static objects before `main` began. Their order across files is
  // not fixed, so no scene may count on another having been rendered first.
  for (const auto make : test::Scenes::makers) {
    for (const test::Scene& scene : make()) {
      const gui::Bitmap light = render(scene, scale, gui::Look::Light);
      const gui::Bitmap dark = render(scene, scale, gui::Look::Dark);
      // Scene names must be unique over all files, or a later picture replaces an earlier one.
      const Path file = folder / (scene.name + ".png");
      platform::write_file(file,
                           encode_png(side_by_side(light, dark, static_cast<int>(6 * scale))));
      platform::out_line("{}", file);
    }
  }
}
