#include "gui/menubar/tray_look.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "gui/menubar/labels.h"

namespace tavrin::gui {
namespace {

constexpr std::array<Colour, 4> dot_colours{
    {running_green, {255, 204, 0}, {142, 142, 147}, {255, 59, 48}}};

TrayLook look(TrayIconVariant variant, std::string_view words) {
  return {variant, fmt::format("{} — {}", product_name, words)};
}

TrayLook running_look(const WindowModel& model) {
  if (model.bridge_link == LinkState::Down)
    return look(TrayIconVariant::Attention, "reconnecting…");
  if (const auto left = model.time_left; left && *left < 1h) {
    return look(TrayIconVariant::Attention, "re-auth in " + format_time_left(*left));
  }
  return look(TrayIconVariant::Connected, "connected");
}

/// How much of a pixel the dot covers. It touches the right and the bottom edge.
float dot_coverage(const Bitmap& icon, int x, int y) {
  const float radius =
      std::max(0.18F * static_cast<float>(std::min(icon.width, icon.height)), 2.0F);
  const float distance = std::hypot(static_cast<float>(icon.width - x) - 0.5F - radius,
                                    static_cast<float>(icon.height - y) - 0.5F - radius);
  return std::clamp(radius + 0.5F - distance, 0.0F, 1.0F);
}

}  // namespace

std::optional<TrayLook> tray_look(const WindowModel& model) {
  switch (model.status.state) {
    using enum MenubarState;
    case Loading: break;
    case NotEnrolled: return look(TrayIconVariant::Idle, "set up to start");
    case NotLoggedIn: return look(TrayIconVariant::Idle, "sign in to continue");
    case LoginExpired: return look(TrayIconVariant::Attention, "sign-in expired");
    case NoSandbox:
    case NoWorkspaceGateway: return look(TrayIconVariant::Idle, "no sandbox yet");
    case NeedsBless: return look(TrayIconVariant::Idle, "choose a sandbox");
    case SandboxStopped: return look(TrayIconVariant::Idle, "sandbox stopped");
    case SandboxRunning: return running_look(model);
    case Error: return look(TrayIconVariant::Error, "disconnected");
  }
  return std::nullopt;
}

Bitmap render_tray_icon(TrayIconVariant variant) {
  Bitmap icon = decode_picture(Picture::TrayMark);
  for (int y = 0; y < icon.height; ++y) {
    for (int x = 0; x < icon.width; ++x) {
      const float coverage = dot_coverage(icon, x, y);
      Colour pixel = brand_blue.mixed(dot_colours.at(std::to_underlying(variant)), coverage);
      pixel.alpha = std::max(icon.at(x, y).alpha, transparent.mixed(white, coverage).alpha);
      icon.at(x, y) = pixel;
    }
  }
  return icon;
}

}  // namespace tavrin::gui
