#pragma once

#include <array>
#include <string_view>

namespace tavrin::gui {

/// `System` follows the operating system's light or dark mode as it changes.
enum class Theme { System, Light, Dark };

inline constexpr std::array all_themes{Theme::System, Theme::Light, Theme::Dark};

/// The value of `--theme`.
constexpr std::string_view theme_name(Theme theme) {
  if (theme == Theme::System) return "system";
  return theme == Theme::Light ? "light" : "dark";
}

}  // namespace tavrin::gui
