/*
 * Holds the colours of the light and the dark look and derives further colours from given ones.
 * The operations return new values, so the shared palettes stay as they are.
 */
#include "gui/kit/palette.h"

#include <cmath>

namespace tavrin::gui {
namespace {

// Neither look sets hyperlink, so both take its default from the struct.
constexpr Palette light{
    .background = white,
    .faint_background = {247, 247, 249},
    .sunken_background = {242, 242, 244},
    .hover_fill = {240, 240, 243},
    .pressed_fill = {227, 227, 231},
    .selection = {2, 106, 252, 64},
    .border = {229, 229, 231},
    .text = {29, 29, 31},
    .weak_text = {114, 114, 119},
    .error = {217, 48, 48},
};

constexpr Palette dark{
    .background = {30, 30, 30},
    .faint_background = {42, 42, 44},
    .sunken_background = {37, 37, 39},
    .hover_fill = {48, 48, 50},
    .pressed_fill = {60, 60, 63},
    .selection = {2, 106, 252, 85},
    .border = {58, 58, 60},
    .text = {242, 242, 242},
    .weak_text = {157, 157, 160},
    .error = {240, 80, 74},
};

std::uint8_t scaled(std::uint8_t channel, float factor) {
  // Cuts off the fraction. The factor must lie between 0 and 1, since a result beyond the
  // channel's range has no defined conversion.
  return static_cast<std::uint8_t>(static_cast<float>(channel) * factor);
}

}  // namespace

Colour Colour::darkened(float brightness) const {
  return {scaled(red, brightness), scaled(green, brightness), scaled(blue, brightness), alpha};
}

Colour Colour::faded(float opacity) const { return {red, green, blue, scaled(alpha, opacity)}; }

Colour Colour::mixed(Colour other, float share) const {
  const auto mix = [share](float from, float to) {
    // Rounds to the nearest: the light text's 29 and weak text's 114 meet at 71.5, which gives 72.
    return static_cast<std::uint8_t>(std::lround(std::lerp(from, to, share)));
  };
  return {mix(red, other.red), mix(green, other.green), mix(blue, other.blue),
          mix(alpha, other.alpha)};
}

// A reference to a constant that lives as long as the program, so callers may keep it.
const Palette& palette_of(Look look) { return look == Look::Dark ? dark : light; }

}  // namespace tavrin::gui
