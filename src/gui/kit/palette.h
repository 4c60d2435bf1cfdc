#pragma once

#include <cstdint>

namespace tavrin::gui {

/// sRGB. The channels are not multiplied by the alpha.
struct Colour {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;

  Colour darkened(float brightness) const;
  Colour faded(float opacity) const;

  /// Channel by channel, `share` of the way to `other`.
  Colour mixed(Colour other, float share = 0.5F) const;

  bool operator==(const Colour&) const = default;
};

inline constexpr Colour white{255, 255, 255};
inline constexpr Colour transparent{0, 0, 0, 0};
inline constexpr Colour brand_blue{2, 106, 252};
inline constexpr Colour running_green{52, 199, 89};
inline constexpr Colour expiry_orange{255, 149, 0};

/// The colours of one look, by role.
struct Palette {
  Colour background;
  Colour faint_background;
  Colour sunken_background;
  Colour hover_fill;
  Colour pressed_fill;
  Colour selection;
  Colour border;
  Colour text;
  Colour weak_text;
  Colour hyperlink = brand_blue;
  Colour error;

  Colour muted_text() const { return text.mixed(weak_text); }
};

enum class Look { Light, Dark };

const Palette& palette_of(Look look);

}  // namespace tavrin::gui
