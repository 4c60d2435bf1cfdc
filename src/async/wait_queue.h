#pragma once

#include <coroutine>

namespace tavrin::async {

namespace detail {

struct Spawned;

/// A node of a circular list, which leaves the list when it is destroyed.
class Link {
 public:
  Link() = default;
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  ~Link() { unlink(); }

  bool linked() const { return next_ != this; }
  Link& next() const { return *next_; }

  void unlink() {
    previous_->next_ = next_;
    next_->previous_ = previous_;
    previous_ = next_ = this;
  }

  void move_before(Link& position) {
    unlink();
    previous_ = position.previous_;
    next_ = &position;
    previous_->next_ = next_->previous_ = this;
  }

 private:
  Link* previous_ = this;
  Link* next_ = this;
};

/// A suspended coroutine: first in the queue of what it waits for, then in the runtime's.
struct Sleeper : Link {
  std::coroutine_handle<> coroutine;
  Spawned* task = nullptr;
};

}  // namespace detail

/// The condition variable of the event loop, and what every other wait is made of:
///
///     while (!ready()) co_await changed.wait();
///
/// A woken task runs later, never inside `wake_all`. It takes what it waited for only then, so
/// cancelling it in between loses nothing.
class WaitQueue {
 public:
  class [[nodiscard]] Wait : public std::suspend_always {
   public:
    explicit Wait(detail::Link& queue) : queue_(queue) {}
    void await_suspend(std::coroutine_handle<> coroutine) noexcept;

   private:
    detail::Link& queue_;
    detail::Sleeper sleeper_;
  };

  Wait wait() { return Wait(sleepers_); }
  void wake_all() noexcept;

 private:
  detail::Link sleepers_;
};

/// Lets the other tasks, and input and output, have a turn.
WaitQueue::Wait yield();

}  // namespace tavrin::async
