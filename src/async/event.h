#pragma once

#include "async/task.h"
#include "async/wait_queue.h"

namespace tavrin::async {

/// Once set, it stays set. It must outlive its waiters.
class Event {
 public:
  bool is_set() const { return set_; }

  void set() {
    set_ = true;
    changed_.wake_all();
  }

  Task<> wait() const {
    while (!set_) co_await changed_.wait();
  }

 private:
  bool set_ = false;
  mutable WaitQueue changed_;
};

}  // namespace tavrin::async
