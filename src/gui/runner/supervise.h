#pragma once

#include "async/event.h"
#include "base/time.h"
#include "gui/kit/window_queue.h"
#include "gui/runner/events.h"
#include "gui/runner/own_command.h"

namespace tavrin::gui {

struct Run {
  RunnerOp op;
  RunId id;
  WindowQueue<RunnerEvent>& events;
  async::Event stop{};

  void report(RunnerEvent::Report report) const { events.send({op, id, std::move(report)}); }
};

/// Long enough to store a token, and short enough to keep quitting quick.
inline constexpr Duration stop_grace = 2s;

/// Starts a child, passes its lines on and reports its end. Setting `run.stop` asks it to stop, and
/// kills it with its descendants if it is still there after `stop_grace`; cancelling kills only the
/// child, and reports nothing.
Task<> supervise_child(const Run& run, const Spawner& spawner, Arguments args);

}  // namespace tavrin::gui
