#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tavrin::platform {

struct TrayImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  ///< 0xAARRGGBB, not multiplied by the alpha, from the top.
};

/// One without a label is a separator.
struct TrayMenuItem {
  std::string label;
  std::function<void()> on_click;
  std::function<bool()> is_checked;  ///< Of a check item; asked whenever the menu opens.
};

struct TrayOptions {
  TrayImage image;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;  ///< Opened by the right button.
  std::function<void()> on_press;  ///< Of the left button.
  /// The user logs off or the system shuts down, on Windows. The process must then end by itself:
  /// the icon's thread holds the session's end back until it has.
  std::function<void()> on_session_end;
  /// Another program asks the tray to close, as `taskkill` without /F does, on Windows.
  std::function<void()> on_close;
};

/// An icon in the notification area, which it joins as soon as there is one, and again after that
/// has restarted. It has a thread of its own, so an open menu holds nothing up; the callbacks run
/// there.
class TrayIcon {
 public:
  /// Throws an `IoError`.
  explicit TrayIcon(TrayOptions options);
  ~TrayIcon();

  void update(TrayImage image, std::string tooltip);

 private:
  class Native;
  std::unique_ptr<Native> native_;
};

}  // namespace tavrin::platform
