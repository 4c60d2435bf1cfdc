/*
 * Keeps a list of the shielded steps in progress, so that others can ask which may last longest or
 * wait until none is left. `spawn_shielded` hands a step to the loop's own task group, and its
 * entry in the list lives in the coroutine's frame.
 */
#include "async/shield.h"

#include "async/loop.h"

namespace tavrin::async {
namespace {

/// Counts a step among the running ones while it lives.
struct RunningStep : detail::Link {
  explicit RunningStep(Step step)
      : step(step), deadline(detail::Loop::current().now() + step.at_most()) {
    move_before(detail::Loop::current().shielded_steps());
  }

  ~RunningStep() {
    unlink();
    detail::Loop::current().shielded_step_ended().wake_all();
  }

  Step step;
  Instant deadline;
};

Task<> run_step(Step step, Task<> task) {
  // Its destructor takes it off the list whether `task` returns, throws or is cancelled.
  const RunningStep running(step);
  co_await task;
}

}  // namespace

std::optional<RemainingStep> longest_shielded_step() {
  detail::Loop& loop = detail::Loop::current();
  const RunningStep* longest = nullptr;
  for (detail::Link* link = &loop.shielded_steps().next(); link != &loop.shielded_steps();
       link = &link->next()) {
    const auto* step = static_cast<const RunningStep*>(link);
    if (!longest || step->deadline > longest->deadline) longest = step;
  }
  if (!longest) return std::nullopt;
  // A step that is 2 s past its deadline reports zero left, not -2 s.
  return RemainingStep{.finishing = longest->step.finishing(),
                       .at_most = std::max(longest->deadline - loop.now(), Duration::zero())};
}

Task<> shielded_steps_ended() {
  detail::Loop& loop = detail::Loop::current();
  while (loop.shielded_steps().linked()) co_await loop.shielded_step_ended().wait();
}

void spawn_shielded(Step step, Task<> task) {
  detail::Loop::current().shielded().spawn(run_step(step, std::move(task)));
}

}  // namespace tavrin::async
