#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "async/event.h"
#include "async/runtime.h"

namespace tavrin::gui {

/// Makes a window run its next tick at once. Any thread may call it, also after the window is gone.
using Waker = std::function<void()>;

/// Messages from any thread to a window's. Share it through a `shared_ptr` with threads that may
/// outlive the window. A sender that could flood it waits for `room`.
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
    std::vector<T> messages;
    std::optional<Taken> taken;
    {
      const std::scoped_lock lock(mutex_);
      messages = std::exchange(messages_, {});
      taken = std::exchange(taken_, std::nullopt);
    }
    if (taken) taken->mailbox.post([event = taken->event] { event->set(); });
    return messages;
  }

  /// Ends when the queue holds at most `max_queued` messages. For the senders of one event loop.
  Task<> room(std::size_t max_queued) {
    while (true) {
      std::shared_ptr<async::Event> taken;
      {
        const std::scoped_lock lock(mutex_);
        if (messages_.size() <= max_queued) break;
        if (!taken_) taken_ = Taken{async::mailbox(), std::make_shared<async::Event>()};
        taken = taken_->event;
      }
      co_await taken->wait();
    }
  }

 private:
  /// How `take_all` tells the senders that wait for room.
  struct Taken {
    async::Mailbox mailbox;
    std::shared_ptr<async::Event> event;
  };

  Waker wake_;
  std::mutex mutex_;
  std::vector<T> messages_;
  std::optional<Taken> taken_;
};

}  // namespace tavrin::gui
