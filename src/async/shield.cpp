#include "async/shield.h"

#include "async/loop.h"

namespace tavrin::async {

detail::RunningStep::RunningStep(Step step)
    : step(step), deadline(Loop::current().now() + step.at_most) {
  move_before(Loop::current().shielded_steps());
}

detail::RunningStep::~RunningStep() {
  unlink();
  Loop::current().shielded_step_ended().wake_all();
}

std::optional<Step> longest_shielded_step() {
  detail::Loop& loop = detail::Loop::current();
  const detail::RunningStep* longest = nullptr;
  for (detail::Link* link = &loop.shielded_steps().next(); link != &loop.shielded_steps();
       link = &link->next()) {
    const auto* step = static_cast<const detail::RunningStep*>(link);
    if (!longest || step->deadline > longest->deadline) longest = step;
  }
  if (!longest) return std::nullopt;
  return Step{.finishing = longest->step.finishing,
              .at_most = std::max(longest->deadline - loop.now(), Duration::zero())};
}

Task<> shielded_steps_ended() {
  detail::Loop& loop = detail::Loop::current();
  while (loop.shielded_steps().linked()) co_await loop.shielded_step_ended().wait();
}

}  // namespace tavrin::async
