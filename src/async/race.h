#pragma once

#include <algorithm>
#include <array>
#include <span>
#include <tuple>
#include <variant>

#include "async/task.h"
#include "async/timer.h"

// Several tasks at once, within the awaiting one: they may use its locals.
namespace tavrin::async {

namespace detail {

struct Branch {
  explicit Branch(auto& task)
      : coroutine(Driver::coroutine(task)), promise(&Driver::promise(task)) {}

  bool ended() const { return coroutine.done(); }

  std::coroutine_handle<> coroutine;
  PromiseBase* promise;
};

/// Suspends until one more of the started branches ends. That branch resumes the waiter directly,
/// so nothing else runs, or is cancelled, between its taking an item and the waiter's getting it.
struct NextEnd : std::suspend_always {
  void await_suspend(std::coroutine_handle<> waiter) const noexcept {
    for (const Branch& branch : branches) branch.promise->waiter = waiter;
  }

  std::span<const Branch> branches;
};

template <typename Result, std::size_t index = 0>
Result result_of_ended(auto& tasks) {
  auto& task = std::get<index>(tasks);
  if constexpr (index + 1 < std::variant_size_v<Result>) {
    if (!Driver::coroutine(task).done()) return result_of_ended<Result, index + 1>(tasks);
  }
  return Result(std::in_place_index<index>, Driver::result(task));
}

}  // namespace detail

/// The result or the failure of the first task to end; `index()` tells which. The others are
/// cancelled. Tasks start in order, so of those that are ready at once the earliest wins.
template <typename... Ts>
Task<std::variant<Value<Ts>...>> race(Task<Ts>... racers) {
  std::tuple tasks(std::move(racers)...);
  const auto branches =
      std::apply([](auto&... task) { return std::array{detail::Branch(task)...}; }, tasks);
  const bool decided = std::ranges::any_of(branches, [](const detail::Branch& branch) {
    branch.coroutine.resume();
    return branch.ended();
  });
  if (!decided) co_await detail::NextEnd{.branches = branches};
  co_return detail::result_of_ended<std::variant<Value<Ts>...>>(tasks);
}

/// The results of all tasks. The first failure cancels the others.
template <typename... Ts>
Task<std::tuple<Value<Ts>...>> join(Task<Ts>... members) {
  std::tuple tasks(std::move(members)...);
  const auto branches =
      std::apply([](auto&... task) { return std::array{detail::Branch(task)...}; }, tasks);
  const auto pass_failure_on = [&] {
    for (const detail::Branch& branch : branches) {
      if (branch.promise->failure) std::rethrow_exception(branch.promise->failure);
    }
  };
  for (const detail::Branch& branch : branches) {
    branch.coroutine.resume();
    pass_failure_on();
  }
  while (!std::ranges::all_of(branches, &detail::Branch::ended)) {
    co_await detail::NextEnd{.branches = branches};
    pass_failure_on();
  }
  co_return std::apply(
      [](auto&... task) { return std::tuple<Value<Ts>...>(detail::Driver::result(task)...); },
      tasks);
}

/// The task's result, or none if it had to be cancelled.
template <typename T>
Task<std::optional<Value<T>>> with_deadline(Instant deadline, Task<T> task) {
  auto outcome = co_await race(std::move(task), sleep_until(deadline));
  if (outcome.index() == 1) co_return std::nullopt;
  co_return std::optional<Value<T>>(std::in_place, std::get<0>(std::move(outcome)));
}

template <typename T>
Task<std::optional<Value<T>>> with_timeout(Duration limit, Task<T> task) {
  co_return co_await with_deadline(now() + limit, std::move(task));
}

}  // namespace tavrin::async
