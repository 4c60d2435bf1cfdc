#pragma once

#include <memory>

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
/// rules of `spawn_shielded`, and its outcome is dropped.
template <typename T>
Task<T> shield(Task<T> task) {
  const auto outcome = std::make_shared<detail::Outcome<T>>();
  spawn_shielded(detail::deliver_outcome(std::move(task), outcome));
  co_return co_await outcome->take();
}

}  // namespace tavrin::async
