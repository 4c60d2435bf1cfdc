#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "async/task.h"
#include "base/time.h"

namespace tavrin::async {

namespace detail {
class Loop;
struct Inbox;
}  // namespace detail

/// The time behind `now` and `sleep`.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Instant now() const { return std::chrono::steady_clock::now(); }

  /// Called when there is nothing to do before `deadline`. A clock that can jump there does.
  virtual bool skip_to(Instant /*deadline*/) { return false; }
};

/// The way into a runtime from other threads. It may outlive the runtime.
class Mailbox {
 public:
  /// Runs `action` on the loop's thread, or drops it if the runtime is gone.
  void post(std::move_only_function<void()> action) const;

 private:
  friend detail::Loop;
  explicit Mailbox(std::shared_ptr<detail::Inbox> inbox) : inbox_(std::move(inbox)) {}

  std::shared_ptr<detail::Inbox> inbox_;
};

/// The event loop of the thread that creates it, with its pool of workers. A thread has at most
/// one, and every task, channel, stream and child belongs to that thread and ends before it.
class Runtime {
 public:
  explicit Runtime(std::unique_ptr<Clock> clock = std::make_unique<Clock>());
  /// Waits for no blocking call whose caller has gone, and begins none that has yet to begin.
  ~Runtime();

  /// Runs the loop until `task` and every shielded task have ended.
  template <typename T>
  T run(Task<T> task) {
    std::optional<Value<T>> result;
    run_to_end(store_result(std::move(task), result));
    if constexpr (!std::is_void_v<T>) return std::move(*result);
  }

 private:
  template <typename T>
  static Task<> store_result(Task<T> task, std::optional<Value<T>>& result) {
    // A local, so that what the task's parameters hold is released while the loop still runs.
    Task<T> running = std::move(task);
    if constexpr (std::is_void_v<T>) {
      co_await running;
    } else {
      result.emplace(co_await running);
    }
  }

  void run_to_end(Task<> task);

  std::unique_ptr<detail::Loop> loop_;
};

/// The mailbox of this thread's runtime.
Mailbox mailbox();

}  // namespace tavrin::async
