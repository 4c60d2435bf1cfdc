#pragma once

#include <memory>

#include "gui/kit/context.h"
#include "gui/kit/ui.h"

struct ImGuiContext;

namespace tavrin::gui {

/// A window's contents without the window: input goes in, pixels come out. One may exist at a time.
class Canvas {
 public:
  Canvas(View view, Clipboard clipboard);
  Canvas(const Canvas&) = delete;
  ~Canvas();

  /// Drawing may change its height.
  View& view() { return context_.view; }

  /// Told of each line of text that is painted, and where.
  void observe_text(std::function<void(std::string_view, Rect)> observer);

  // Call `update` after each button, key or text: the toolkit sees only the latest.
  void move_pointer(std::optional<Point> position);
  void set_button(MouseButton button, bool down);
  void scroll(float lines);
  void press_key(KeyPress press);
  void type(const std::string& text);

  /// Runs as many frames as it takes for the input to have its whole effect. `time` never goes
  /// back.
  FrameRequests update(Duration time, const Draw& draw);

  /// Paints the last frame into `pixels`. False if it looks as the one before did.
  bool render();
  const Bitmap& pixels() const { return pixels_; }

 private:
  void run_frame(Duration time, const Draw& draw);

  ImGuiContext* toolkit_;
  Context context_;
  std::string pasted_;
  int frames_owed_ = 0;
  Bitmap pixels_;
  unsigned rendered_digest_ = 0;
};

}  // namespace tavrin::gui
