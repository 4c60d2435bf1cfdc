/*
 * Embeds the pictures and fonts in the program and hands out views of their bytes, using the
 * enumerator's value as an index. The views point to static data, so they stay valid for as long
 * as the program runs.
 */
#include "gui/kit/assets.h"

#include <array>
#include <span>
#include <utility>

namespace tavrin::gui {
namespace {

constexpr char app_icon[] = {
#embed "tavrin-256.png"
};
constexpr char brand_mark[] = {
#embed "vorandel-mark.png"
};
constexpr char tray_mark[] = {
#embed "tray.png"
};
constexpr char claude_app[] = {
#embed "claude-app.png"
};
constexpr char codex_app[] = {
#embed "codex-app.png"
};
constexpr char inter_regular[] = {
#embed "Inter-Regular.otf"
};
constexpr char inter_medium[] = {
#embed "Inter-Medium.otf"
};
constexpr char inter_semibold[] = {
#embed "Inter-SemiBold.otf"
};
constexpr char monospace[] = {
#embed "JetBrainsMono-Regular.ttf"
};

// The length comes from the array, because binary files may contain zero bytes.
std::string_view bytes(std::span<const char> file) { return {file.data(), file.size()}; }

}  // namespace

std::string_view png_of(Picture picture) {
  // Must keep the order of `Picture`: `ClaudeApp` is 3 and so gets the fourth entry.
  const std::array files{bytes(app_icon), bytes(brand_mark), bytes(tray_mark), bytes(claude_app),
                         bytes(codex_app)};
  return files.at(std::to_underlying(picture));
}

std::string_view font_file_of(Typeface typeface) {
  // Must keep the order of `Typeface` in the same way.
  const std::array files{bytes(inter_regular), bytes(inter_medium), bytes(inter_semibold),
                         bytes(monospace)};
  return files.at(std::to_underlying(typeface));
}

}  // namespace tavrin::gui
