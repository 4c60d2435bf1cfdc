#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include "async/outcome.h"
#include "async/runtime.h"
#include "base/scope.h"
#include "platform/files.h"

// Blocking calls, away from the event loop. A cancelled caller does not wait for the call, so the
// function must own what it uses: capture by value. Its result is then dropped. A function that
// takes a `std::stop_token` is told of the cancellation and can give up early.
namespace tavrin::async {

namespace detail {

using Job = std::move_only_function<void()>;
void start_on_worker(Job job, std::stop_token given_up);
void start_on_own_thread(Job job, std::stop_token given_up);

template <typename Function>
auto call_with_stop(Function& function, const std::stop_token& stop) {
  if constexpr (std::invocable<Function&, std::stop_token>) {
    return function(stop);
  } else {
    return function();
  }
}

template <typename Function>
using ResultOf = decltype(call_with_stop(std::declval<Function&>(), {}));

template <typename Function, typename T = ResultOf<Function>>
Outcome<T>::Result capture_result(Function& function, const std::stop_token& stop) {
  try {
    if constexpr (std::is_void_v<T>) {
      call_with_stop(function, stop);
      return {};
    } else {
      return typename Outcome<T>::Result(std::in_place, call_with_stop(function, stop));
    }
  } catch (...) {
    return std::unexpected(std::current_exception());
  }
}

template <typename Function, typename T = ResultOf<Function>>
Task<T> run_elsewhere(void (*start)(Job, std::stop_token), Function function) {
  const auto outcome = std::make_shared<Outcome<T>>();
  const std::stop_source cancellation;
  const ScopeExit stop_when_left([&] { cancellation.request_stop(); });
  start(
      [function = std::move(function), stop = cancellation.get_token(), loop = mailbox(),
       waiter = std::weak_ptr(outcome)]() mutable {
        loop.post([waiter, result = capture_result(function, stop)]() mutable {
          if (const auto waiting = waiter.lock()) waiting->deliver(std::move(result));
        });
      },
      cancellation.get_token());
  co_return co_await outcome->take();
}

}  // namespace detail

/// For a call that ends within a bounded time, on a pool of workers. One whose caller is gone while
/// it waits for a worker never begins. The runtime's end waits for a call only as it waits for its
/// caller: one that a shielded step makes is finished, and one whose caller is gone is not.
template <typename Function>
auto run_blocking(Function function) {
  return detail::run_elsewhere(detail::start_on_worker, std::move(function));
}

/// For a wait with no bound, on a thread of its own that exit does not wait for.
template <typename Function>
auto run_unbounded(Function function) {
  return detail::run_elsewhere(detail::start_on_own_thread, std::move(function));
}

/// Takes a lock between processes, a `platform::FileLock` or a `platform::FolderLock`: at once if
/// it is free, else on a thread of its own once the holder lets go. Trying costs no more than
/// opening a file, so a free lock is taken without a wait. A lock that is granted to a wait that
/// has been cancelled is released at once.
template <typename Lock>
Task<Lock> take_lock(Path path) {
  if (std::optional<Lock> free = Lock::if_free(path)) co_return std::move(*free);
  co_return co_await run_unbounded([path = std::move(path)] { return Lock(path); });
}

}  // namespace tavrin::async
