/*
 * Parks a sleeping task in a queue in its own coroutine, registered with the loop's timers under
 * the deadline.
 */
#include "async/timer.h"

#include "async/loop.h"
#include "base/scope.h"

namespace tavrin::async {

Instant now() { return detail::Loop::current().now(); }

Task<> sleep_until(Instant deadline) {
  auto& timers = detail::Loop::current().timers();
  WaitQueue due;
  const auto timer = timers.emplace(deadline, &due);
  // Runs on cancellation too, before due is destroyed, so no timer points at a dead queue.
  const ScopeExit remove([&] { timers.erase(timer); });
  co_await due.wait();
}

Task<> sleep(Duration duration) { co_await sleep_until(now() + duration); }

Task<> forever() { co_await std::suspend_always{}; }

}  // namespace tavrin::async
