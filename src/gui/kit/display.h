#pragma once

#include <array>
#include <memory>

#include <SDL.h>

#include "base/scope.h"
#include "gui/kit/canvas.h"
#include "gui/kit/window_queue.h"

// The parts of SDL that are not the window itself. Only the kit includes this.
namespace tavrin::gui {

/// The connection to the window system.
class Display {
 public:
  /// Throws an `Error` when there is none.
  Display();
  Display(const Display&) = delete;
  ~Display();

  Waker waker() const;

  /// The next event, or none once `limit` has passed.
  std::optional<SDL_Event> wait_for_event(Duration limit);

  void set_cursor(Cursor cursor);

  static Clipboard clipboard();
  static float scale_of(int screen);

 private:
  struct WakeState;

  std::shared_ptr<WakeState> wake_;
  Cursor cursor_ = Cursor::Arrow;
  Owned<SDL_Cursor, SDL_FreeCursor> cursor_image_;
};

/// Hands the pointer's and the keyboard's events to the canvas. True if it must now be updated.
bool pass_input_on(const SDL_Event& event, Canvas& canvas);

}  // namespace tavrin::gui
