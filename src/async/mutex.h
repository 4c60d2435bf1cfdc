#pragma once

#include <list>
#include <utility>

#include "async/task.h"
#include "async/wait_queue.h"

namespace tavrin::async {

/// Keeps tasks apart across waits, first come first served. It must outlive its guards.
class Mutex {
 public:
  /// A place in the line; the first place holds the mutex.
  class [[nodiscard]] Guard {
   public:
    Guard(Guard&& other) noexcept
        : mutex_(std::exchange(other.mutex_, nullptr)), place_(other.place_) {}

    ~Guard() {
      if (!mutex_) return;
      mutex_->line_.erase(place_);
      if (!mutex_->line_.empty()) mutex_->line_.front().wake_all();
    }

   private:
    friend Mutex;
    explicit Guard(Mutex& mutex) : mutex_(&mutex), place_(mutex.line_.emplace(mutex.line_.end())) {}

    Mutex* mutex_;
    std::list<WaitQueue>::iterator place_;
  };

  /// Cancelling gives up the place.
  Task<Guard> lock() {
    Guard guard(*this);
    while (guard.place_ != line_.begin()) co_await guard.place_->wait();
    co_return guard;
  }

  bool is_locked() const { return !line_.empty(); }

 private:
  std::list<WaitQueue> line_;
};

}  // namespace tavrin::async
