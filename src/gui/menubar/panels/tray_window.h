#pragma once

#include "gui/kit/ui.h"
#include "gui/menubar/model.h"

namespace tavrin::gui {

/// At first; then the height follows the contents.
inline constexpr Size tray_window_size{440, 320};

/// Draws one frame, and gives what the user did in it.
std::optional<WindowAction> tray_window_ui(Ui& ui, const WindowModel& model);

}  // namespace tavrin::gui
