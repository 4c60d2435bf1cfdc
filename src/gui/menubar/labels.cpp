/*
 * Turns a remaining time and a container's state word into the short texts that the tray's panels
 * show.
 */
#include "gui/menubar/labels.h"

#include <array>

#include <fmt/format.h>

namespace tavrin::gui {

std::string format_time_left(std::chrono::seconds left) {
  const auto hours = left.count() / 3600;
  // 11,520 seconds are 192 minutes, and 192 % 60 leaves the 12 of "3h 12m".
  const auto minutes = left.count() / 60 % 60;
  // A time that is zero or negative also ends up here as "<1m".
  if (hours <= 0) return minutes > 0 ? fmt::format("{}m", minutes) : "<1m";
  return minutes > 0 ? fmt::format("{}h {}m", hours, minutes) : fmt::format("{}h", hours);
}

std::string_view container_state_label(std::string_view word) {
  constexpr std::array<std::pair<std::string_view, std::string_view>, 7> labels{{
      {"running", "Running"},
      {"exited", "Stopped"},
      {"created", "Not started"},
      {"paused", "Paused"},
      {"restarting", "Restarting"},
      {"removing", "Removing"},
      {"dead", "Failed"},
  }};
  for (const auto& [known, label] : labels) {
    if (known == word) return label;
  }
  return "Unknown";
}

}  // namespace tavrin::gui
