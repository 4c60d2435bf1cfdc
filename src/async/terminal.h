#pragma once

#include <memory>
#include <optional>
#include <string>

#include "async/task.h"

namespace tavrin::async {

/// A line of standard input; none at its end. One read runs at a time: if the wait is cancelled,
/// the line that it was waiting for goes to the next caller.
Task<std::optional<std::string>> read_input_line();

/// Writes `prompt` to stderr and reads the answer. Only "y" and "yes", in any case, agree.
Task<bool> confirm(std::string prompt);

/// Ends when this process's parent asks it to stop, rather than killing it. The first call makes
/// the process listen; where it cannot, this never ends.
Task<> stop_requested();

/// Reports Ctrl-C, and `interrupt`. From the first one on, Ctrl-C no longer ends the process, to
/// its exit: a command that makes one must stop when it is reported, as `unless_stopped` does.
class Interrupt {
 public:
  Interrupt();
  ~Interrupt();

  /// Ends at once if Ctrl-C has already been pressed.
  Task<> wait() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Whether an `Interrupt` has been made. Then the children that the process starts do not hear
/// Ctrl-C either, so that a step that it lets run to its end is not cut short in them.
bool heeding_ctrl_c();

/// Reports Ctrl-C to every `Interrupt` that exists, as if it had been pressed, and to any made
/// meanwhile, and ends once none is left.
Task<> interrupt();

}  // namespace tavrin::async
