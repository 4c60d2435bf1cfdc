#pragma once

#include "gui/kit/bitmap.h"
#include "gui/menubar/model.h"

namespace tavrin::gui {

inline constexpr std::string_view product_name = "Vorandel Connector";

enum class TrayIconVariant { Connected, Attention, Idle, Error };

struct TrayLook {
  TrayIconVariant variant = TrayIconVariant::Idle;
  std::string tooltip{product_name};

  bool operator==(const TrayLook&) const = default;
};

/// None while the status is loading, when the icon stays as it is.
std::optional<TrayLook> tray_look(const WindowModel& model);

/// The mark in the brand's colour, with the variant's dot in its corner.
Bitmap render_tray_icon(TrayIconVariant variant);

}  // namespace tavrin::gui
