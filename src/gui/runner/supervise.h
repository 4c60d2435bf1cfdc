#pragma once

#include "async/event.h"
#include "base/time.h"
#include "gui/kit/window_queue.h"
#include "gui/runner/events.h"
#include "gui/runner/own_command.h"
#include "identity/token/access.h"

namespace tavrin::gui {

struct Run {
  RunnerOp op;
  RunId id;
  WindowQueue<RunnerEvent>& events;
  async::Event stop{};

  void report(RunnerEvent::Report report) const { events.send({op, id, std::move(report)}); }
};

/// Long enough for a child that has been asked to stop to finish the step that runs on, redeeming a
/// refresh token and storing the rotated one, and to end. Only such a child takes so long: one that
/// is not listening yet cannot be asked, and is killed at once.
inline constexpr Duration stop_grace = identity::rotation_time_limit + 1s;

/// Asks the child to stop, and kills it with its descendants if it is still there after
/// `stop_grace`.
Task<> end_child(async::Child& child);

/// The child's exit. Once `stop` is set, it ends the child first. Throws an `IoError`.
Task<platform::ExitStatus> wait_or_stop(async::Child& child, const async::Event& stop);

/// Starts a child, passes its lines on and reports its end. Setting `run.stop` asks it to stop, and
/// kills it with its descendants if it is still there after `stop_grace`; cancelling kills only the
/// child, and reports nothing.
Task<> supervise_child(const Run& run, const Spawner& spawner, Arguments args);

}  // namespace tavrin::gui
