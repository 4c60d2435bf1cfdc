#pragma once

namespace tavrin::platform {

/// The class of the hidden window that owns the tray icon.
constexpr auto tray_window_class = L"tavrin-tray";

/// Sent to it by a second start, which the tray answers as a press on its icon.
constexpr auto tray_show_message = L"tavrin-tray-show";

}  // namespace tavrin::platform
