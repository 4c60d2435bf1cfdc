/*
 * Builds a font for each text style into the toolkit's atlas, and keeps the glyphs as a bitmap.
 * `font_for` records characters beyond the Western range, and the next `install` rebuilds the
 * whole atlas if one was new. `install` must have run before `font_for` can pick a font.
 */
#include "gui/kit/fonts.h"

#include <array>
#include <cmath>
#include <utility>

#include <imgui.h>
#include <imgui_internal.h>
#include <misc/freetype/imgui_freetype.h>

namespace tavrin::gui {
namespace {

constexpr ImWchar last_western_character = 0xFF;

struct FontChoice {
  Typeface typeface;
  float size;
};

constexpr std::array<FontChoice, 11> styles{{
    {Typeface::InterRegular, 14},
    {Typeface::InterRegular, 13},
    {Typeface::InterRegular, 12},
    {Typeface::InterRegular, 11.5F},
    {Typeface::InterMedium, 14},
    {Typeface::InterMedium, 12},
    {Typeface::InterSemibold, 17},
    {Typeface::InterSemibold, 14},
    {Typeface::InterSemibold, 13},
    {Typeface::Monospace, 13},
    {Typeface::InterRegular, 17},
}};

// Inter at 14 has a line height of 16.94, which at scale 1.5 is 25.41 and rounds to 25 pixels.
void add_font(ImFontAtlas& atlas, FontChoice choice, float scale, const ImWchar* ranges) {
  // The toolkit sizes a font by its line height, not by its em.
  const float line_height = choice.size * (choice.typeface == Typeface::Monospace ? 1.32F : 1.21F);
  const std::string_view file = font_file_of(choice.typeface);
  ImFontConfig config;
  // Makes the atlas copy the file instead of taking over, and later freeing, memory that is not
  // its own.
  config.FontDataOwnedByAtlas = false;
  config.FontBuilderFlags = ImGuiFreeTypeBuilderFlags_LightHinting;
  atlas.AddFontFromMemoryTTF(const_cast<char*>(file.data()), static_cast<int>(file.size()),
                             std::round(line_height * scale), &config, ranges);
}

Bitmap render_glyphs(ImFontAtlas& atlas) {
  unsigned char* coverage = nullptr;
  int width = 0;
  int height = 0;
  atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
  Bitmap bitmap(width, height, white);
  // White with the coverage as alpha lets a glyph take on any colour. `coverage` points into the
  // atlas, so its data is cleared only after this loop.
  for (Colour& pixel : bitmap.pixels) pixel.alpha = *coverage++;
  atlas.ClearTexData();
  return bitmap;
}

}  // namespace

void Fonts::install(float scale) {
  if (scale == scale_ && !incomplete_) return;
  scale_ = scale;
  incomplete_ = false;

  std::vector<ImWchar> ranges{' ', last_western_character};
  // Ranges are pairs of first and last character, ended by a zero, so a single character is
  // entered twice. The list must live until `render_glyphs` has built the atlas.
  for (const ImWchar character : extra_characters_) ranges.insert(ranges.end(), 2, character);
  ranges.push_back(0);

  ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  atlas.Clear();
  atlas.Flags = ImFontAtlasFlags_NoPowerOfTwoHeight | ImFontAtlasFlags_NoMouseCursors |
                ImFontAtlasFlags_NoBakedLines;
  for (const FontChoice choice : styles) add_font(atlas, choice, scale, ranges.data());
  atlas_ = render_glyphs(atlas);
  // The atlas keeps this address, so `atlas_` must stay where it is.
  atlas.SetTexID(&atlas_);

  // The atlas has copied every font file.
  atlas.ClearInputData();
}

ImFont& Fonts::font_for(TextStyle style, std::string_view text) {
  while (!text.empty()) {
    unsigned character = 0;
    const int length = ImTextCharFromUtf8(&character, text.data(), text.data() + text.size());
    // At least one byte goes each time, so the loop ends whatever the text holds.
    text.remove_prefix(std::max(length, 1));
    if (character > last_western_character) {
      // Only a character's first insertion asks for a rebuild, so one that no font has does not
      // cause a new atlas in every frame.
      incomplete_ |= extra_characters_.insert(static_cast<char16_t>(character)).second;
    }
  }
  // Fonts were added in the order of `styles`, so its rows must follow `TextStyle`.
  return *ImGui::GetIO().Fonts->Fonts[std::to_underlying(style)];
}

}  // namespace tavrin::gui
