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

/// From now on, to the process's exit, neither a request of its parent's to stop, rather than a
/// kill, nor on Linux a hang-up, ends the process: `stop_requested` reports them. Needs no runtime,
/// so that a command can heed them from its start. Where it cannot listen, they still end it.
void listen_for_stop_requests();

/// Ends when the process has been asked to stop, after `listen_for_stop_requests`; never where it
/// could not listen, for then the request has ended it.
Task<> stop_requested();

/// From now on, to the process's exit, Ctrl-C no longer ends the process: `ctrl_c` reports it.
/// Needs no runtime, so that a command can hear it from its start. Where it cannot listen, Ctrl-C
/// still ends it.
void hear_ctrl_c();

/// Ends once Ctrl-C has been pressed after `hear_ctrl_c`, at once if it has been already.
Task<> ctrl_c();

/// Whether the process heeds Ctrl-C, and so a stop, rather than ending at them. Then the children
/// that it starts hear neither Ctrl-C nor a hang-up of the terminal, so that a step that the
/// process lets run to its end is not cut short in them.
bool heeding_stops();

/// Reports a stop of the command, by `interrupt`. A command that makes one ends by its own steps,
/// as `unless_stopped` has them, rather than being cancelled where it waits.
class Interrupt {
 public:
  Interrupt();
  ~Interrupt();

  /// Ends at once if the command has been stopped already.
  Task<> wait() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// Reports a stop to every `Interrupt` that exists, and to any made meanwhile, and ends once none
/// is left.
Task<> interrupt();

}  // namespace tavrin::async
