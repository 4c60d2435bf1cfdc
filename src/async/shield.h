#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "async/outcome.h"
#include "async/race.h"
#include "async/spawn.h"
#include "base/time.h"

namespace tavrin::async {

/// A step that must finish once begun, as whoever waits for it hears of it.
struct Step {
  /// What it finishes, as in "stopping once {}": "the new key is in place".
  std::string_view finishing;
  /// The longest that it can take, from the time limits of what it waits for. A step with no such
  /// bound is no step to shield.
  Duration at_most;
};

/// The shielded step, of those running now, that may take the longest, with the most time that it
/// may still take; none when none runs.
std::optional<Step> longest_shielded_step();

/// Ends when no shielded step runs.
Task<> shielded_steps_ended();

namespace detail {

/// Counts a step among the running ones while it lives.
struct RunningStep : Link {
  explicit RunningStep(Step step);
  ~RunningStep();

  Step step;
  Instant deadline;
};

template <typename T>
Task<> deliver_outcome(Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  try {
    outcome->deliver(std::get<0>(co_await join(std::move(task))));
  } catch (...) {
    outcome->deliver(std::unexpected(std::current_exception()));
  }
}

template <typename T>
Task<> run_step(Step step, Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  const RunningStep running(step);
  co_await deliver_outcome(std::move(task), std::move(outcome));
}

}  // namespace detail

/// For a step that must finish once begun. If the caller is cancelled the step goes on, under the
/// rules of `spawn_shielded`, and its outcome is dropped. If the caller is stopped, it waits for
/// the step and goes on with its outcome to its next wait.
template <typename T>
Task<T> shield(Step step, Task<T> task) {
  const auto outcome = std::make_shared<detail::Outcome<T>>();
  spawn_shielded(detail::run_step(step, std::move(task), outcome));
  const detail::ShieldedWait waiting;
  co_return co_await outcome->take();
}

/// The task's result, or none if `stop` ends first. The task is then stopped, as
/// `TaskHandle::stop` has it: at its next wait that is not for a shielded step. So a task that
/// ends in the meantime still gives its result.
template <typename T>
Task<std::optional<Value<T>>> unless_stopped(Task<T> task, Task<> stop) {
  const auto outcome = std::make_shared<detail::Outcome<T>>();
  TaskHandle running = spawn(detail::deliver_outcome(std::move(task), outcome));
  if ((co_await race(running.finished(), std::move(stop))).index() == 1) {
    running.stop();
    co_await running.finished();
  }
  if (!outcome->delivered()) co_return std::nullopt;
  if constexpr (std::is_void_v<T>) {
    co_await outcome->take();
    co_return Value<T>();
  } else {
    co_return co_await outcome->take();
  }
}

}  // namespace tavrin::async
