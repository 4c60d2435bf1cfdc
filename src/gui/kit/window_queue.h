#pragma once

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace tavrin::gui {

/// Makes a window run its next tick at once. Any thread may call it, also after the window is gone.
using Waker = std::function<void()>;

/// Messages from any thread to a window's. Share it through a `shared_ptr` with threads that may
/// outlive the window. A sender that could flood it watches `size`.
template <typename T>
class WindowQueue {
 public:
  explicit WindowQueue(Waker wake) : wake_(std::move(wake)) {}

  void send(T message) {
    {
      const std::scoped_lock lock(mutex_);
      messages_.push_back(std::move(message));
    }
    wake_();
  }

  std::vector<T> take_all() {
    const std::scoped_lock lock(mutex_);
    return std::exchange(messages_, {});
  }

  std::size_t size() const {
    const std::scoped_lock lock(mutex_);
    return messages_.size();
  }

 private:
  Waker wake_;
  mutable std::mutex mutex_;
  std::vector<T> messages_;
};

}  // namespace tavrin::gui
