#pragma once

#include <memory>
#include <optional>

#include "async/outcome.h"
#include "async/race.h"
#include "async/spawn.h"

namespace tavrin::async {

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

/// For a step that must finish once begun. If the caller is cancelled the step goes on, under the
/// rules of `spawn_shielded`, and its outcome is dropped. If the caller is stopped, it waits for
/// the step and goes on with its outcome to its next wait.
template <typename T>
Task<T> shield(Task<T> task) {
  const auto outcome = std::make_shared<detail::Outcome<T>>();
  spawn_shielded(detail::deliver_outcome(std::move(task), outcome));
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
