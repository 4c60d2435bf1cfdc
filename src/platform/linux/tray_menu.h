#pragma once

#include <optional>
#include <vector>

#include "platform/tray_icon.h"

// Last, because of the everyday words that it defines as macros.
#include <X11/Xft/Xft.h>

namespace tavrin::platform {

/// The tray icon's menu while it is open. X11 has none of its own.
class TrayMenu {
 public:
  /// Beside the pointer, whose position on the screen is given.
  TrayMenu(Display* display, const std::vector<TrayMenuItem>& items, int x, int y);
  TrayMenu(const TrayMenu&) = delete;
  ~TrayMenu();

  /// False when the menu has done its work and is to be closed.
  bool handle(const XEvent& event);

 private:
  struct Row {
    const TrayMenuItem* item;
    bool checked;
    int top;
    int height;
  };

  void lay_out(const std::vector<TrayMenuItem>& items);
  const Row* row_at(int x, int y) const;
  void paint() const;
  void paint(const Row& row) const;
  void fill(unsigned rgb, int x, int y, int width, int height) const;
  void write(unsigned rgb, int x, const Row& row, std::string_view text) const;

  Display* display_;
  XftFont* font_;
  std::vector<Row> rows_;
  const Row* hovered_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  Window window_ = 0;
  XftDraw* canvas_ = nullptr;
};

}  // namespace tavrin::platform
