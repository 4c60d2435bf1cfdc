#pragma once

#include <memory>
#include <string>

#include "gui/kit/ui.h"
#include "gui/kit/window_queue.h"
#include "gui/theme.h"

namespace tavrin::gui {

struct WindowOptions {
  std::string title;
  Size size;
  Theme theme = Theme::System;
  bool always_on_top = false;
  bool start_minimized = false;
};

/// What a window shows. Everything is called on the window's thread, and must not block.
class WindowContents {
 public:
  virtual ~WindowContents() = default;

  /// Before drawing, when woken, and at least twice a second, also while minimized.
  virtual void tick() {}

  /// May be called several times between ticks, and is not called while minimized.
  virtual void draw(Ui& ui) = 0;

  /// The user wants to close the window. False keeps it.
  virtual bool may_close() { return true; }
};

/// The process's one window, which the user cannot resize. It appears with its first frame.
class Window {
 public:
  /// Throws an `Error`, for one when there is no display.
  explicit Window(const WindowOptions& options);
  ~Window();

  /// Returns when the window has been closed.
  void run(WindowContents& contents);

  Waker waker() const;
  bool has_focus() const;

  /// Restores it, and gives it the focus.
  void show();
  void minimize();
  void close();

 private:
  class Native;
  std::unique_ptr<Native> native_;
};

}  // namespace tavrin::gui
