#pragma once

#include <cstddef>
#include <list>
#include <memory>

#include "async/task.h"
#include "async/wait_queue.h"

// A spawned task starts once its spawner waits. An exception that escapes it is a panic.
namespace tavrin::async {

/// Owns a spawned task: releasing it cancels the task at once. A task that releases its own handle
/// runs on to its next wait. Declare a handle after the members that its task uses.
class [[nodiscard]] TaskHandle {
 public:
  TaskHandle() = default;
  TaskHandle(TaskHandle&&) noexcept = default;
  TaskHandle& operator=(TaskHandle other) noexcept {
    task_.swap(other.task_);
    return *this;
  }
  ~TaskHandle() { cancel(); }

  bool running() const;
  void cancel() noexcept;
  /// Asks the task to end: it is cancelled at its next wait, or, if that is for a shielded step, at
  /// its first wait after the step.
  void stop() noexcept;

  /// Ends when the task has ended or was cancelled. Cancelling this wait leaves the task alone.
  Task<> finished() const;

 private:
  friend TaskHandle spawn(Task<> task);
  explicit TaskHandle(std::shared_ptr<detail::Spawned> task) : task_(std::move(task)) {}

  std::shared_ptr<detail::Spawned> task_;
};

TaskHandle spawn(Task<> task);

namespace detail {

/// While it lives, a stop of the running task waits, as the task does, for a shielded step.
class ShieldedWait {
 public:
  ShieldedWait();
  ShieldedWait(const ShieldedWait&) = delete;
  ShieldedWait& operator=(const ShieldedWait&) = delete;
  ~ShieldedWait();

 private:
  Spawned* task_;
};

}  // namespace detail

/// Owns any number of tasks, such as one per connection, and cancels those left when released.
/// Declare it, like a handle, after what its tasks use.
class TaskGroup {
 public:
  void spawn(Task<> task);

  /// How many have not ended yet.
  std::size_t size();

 private:
  void forget_ended();

  std::list<TaskHandle> tasks_;
};

}  // namespace tavrin::async
