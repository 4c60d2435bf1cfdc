#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "async/outcome.h"
#include "async/race.h"
#include "async/spawn.h"
#include "base/panic.h"
#include "base/time.h"

namespace tavrin::async {

/// A step that must finish once begun, as whoever waits for it hears of it. It outlives the task
/// that began it, so it names itself with a text that outlives every task: a literal, never one
/// that is formatted. A bound that is known where it is written is checked as it is compiled.
class Step {
 public:
  /// What it finishes, as in "stopping once {}": "the new key is in place".
  struct Finishing {
    /// A constant has static storage, so it is never one that a frame holds.
    consteval Finishing(const char* literal) : text(literal) {}
    std::string_view text;
  };

  /// `at_most` is the longest that it can take, from the time limits of what it waits for. A step
  /// with no such bound is no step to shield.
  constexpr Step(Finishing finishing, Duration at_most)
      __attribute__((diagnose_if(at_most <= Duration::zero(), "a step's bound must be positive",
                                 "error")))
      : finishing_(finishing.text), at_most_(at_most) {
    if (at_most <= Duration::zero()) panic("a step without a positive bound");
  }

  std::string_view finishing() const { return finishing_; }
  Duration at_most() const { return at_most_; }

 private:
  std::string_view finishing_;
  Duration at_most_;
};

/// The shielded step, of those running now, that may take the longest, with what it finishes and
/// the most time that it may still take; none when none runs.
struct RemainingStep {
  std::string_view finishing;
  Duration at_most;
};
std::optional<RemainingStep> longest_shielded_step();

/// Ends when no shielded step runs.
Task<> shielded_steps_ended();

/// Runs a step that nobody can cancel, and that `Runtime::run` waits for, without waiting for it
/// itself. The task must therefore own all that it uses.
void spawn_shielded(Step step, Task<> task);

namespace detail {

template <typename T>
Task<> deliver_outcome(Task<T> task, std::shared_ptr<Outcome<T>> outcome) {
  try {
    outcome->deliver(std::get<0>(co_await join(std::move(task))));
  } catch (...) {
    outcome->deliver(std::unexpected(std::current_exception()));
  }
}

}  // namespace detail

/// For a step that must finish once begun. If the caller is cancelled the step goes on, as
/// `spawn_shielded` runs it, and its outcome is dropped. If the caller is stopped, it waits for
/// the step and goes on with its outcome to its next wait.
template <typename T>
Task<T> shield(Step step, Task<T> task) {
  const auto outcome = std::make_shared<detail::Outcome<T>>();
  spawn_shielded(step, detail::deliver_outcome(std::move(task), outcome));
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
