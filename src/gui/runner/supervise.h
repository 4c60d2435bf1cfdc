#pragma once

#include "async/event.h"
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

/// Starts a child, passes its lines on and reports its end. Setting `run.stop` kills it with its
/// descendants; cancelling kills only the child, and reports nothing.
Task<> supervise_child(const Run& run, const Spawner& spawner, Arguments args);

}  // namespace tavrin::gui
