#pragma once

#include "gui/kit/window_queue.h"

namespace tavrin::gui {

/// Between two lines: a program that prints faster than the window reads is held up by its own
/// output.
template <typename T>
Task<> wait_for_room(WindowQueue<T>& queue) {
  constexpr std::size_t max_queued = 1024;
  return queue.room(max_queued);
}

}  // namespace tavrin::gui
