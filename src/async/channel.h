#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <utility>

#include "async/task.h"
#include "async/wait_queue.h"

// Channels between the tasks of one runtime. From another thread, go through a `Mailbox`.
namespace tavrin::async {

namespace detail {

template <typename T>
struct ChannelState {
  bool has_room() const { return items.size() < capacity; }

  std::size_t capacity = 0;
  std::deque<T> items;
  std::size_t senders = 0;
  bool closed = false;
  WaitQueue readable;
  WaitQueue writable;
  WaitQueue closing;
};

}  // namespace detail

/// May be copied. When the last copy is released, the receiver reaches the end.
template <typename T>
class Sender {
  using State = detail::ChannelState<T>;

 public:
  explicit Sender(std::shared_ptr<State> state) : state_(std::move(state)) {
    if (state_) ++state_->senders;
  }
  Sender(const Sender& other) : Sender(other.state_) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    state_.swap(other.state_);
    return *this;
  }
  ~Sender() {
    if (state_ && --state_->senders == 0) state_->readable.wake_all();
  }

  /// Waits for room. False if the receiver has closed. A cancelled send has sent nothing.
  Task<bool> send(T item) const { return send_with(*this, std::move(item)); }

  /// False if the channel is full or closed.
  bool try_send(T item) const {
    if (state_->closed || !state_->has_room()) return false;
    state_->items.push_back(std::move(item));
    state_->readable.wake_all();
    return true;
  }

  bool is_closed() const { return state_->closed; }

  /// Ends when the receiver has closed. The wait does not count as a sender.
  Task<> closed() const { return wait_until_closed(state_); }

 private:
  static Task<bool> send_with(Sender sender, T item) {
    State& state = *sender.state_;
    while (!state.closed && !state.has_room()) co_await state.writable.wait();
    co_return sender.try_send(std::move(item));
  }

  static Task<> wait_until_closed(std::shared_ptr<State> state) {
    while (!state->closed) co_await state->closing.wait();
  }

  std::shared_ptr<State> state_;
};

/// Releasing it closes the channel and drops what is queued.
template <typename T>
class Receiver {
  using State = detail::ChannelState<T>;

 public:
  explicit Receiver(std::shared_ptr<State> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver other) noexcept {
    state_.swap(other.state_);
    return *this;
  }
  ~Receiver() {
    if (!state_) return;
    close();
    std::exchange(state_->items, {}).clear();
  }

  /// None once the channel is empty and no more can come. A cancelled wait takes nothing.
  Task<std::optional<T>> receive() { return receive_from(state_); }

  std::optional<T> try_receive() { return take(*state_); }

  /// Refuses further items; those queued can still be received.
  void close() {
    state_->closed = true;
    for (WaitQueue* queue : {&state_->readable, &state_->writable, &state_->closing}) {
      queue->wake_all();
    }
  }

 private:
  static std::optional<T> take(State& state) {
    if (state.items.empty()) return std::nullopt;
    std::optional<T> item(std::in_place, std::move(state.items.front()));
    state.items.pop_front();
    state.writable.wake_all();
    return item;
  }

  static Task<std::optional<T>> receive_from(std::shared_ptr<State> state) {
    while (state->items.empty() && state->senders > 0 && !state->closed) {
      co_await state->readable.wait();
    }
    co_return take(*state);
  }

  std::shared_ptr<State> state_;
};

template <typename T>
struct Channel {
  Sender<T> sender;
  Receiver<T> receiver;
};

template <typename T>
Channel<T> make_channel(std::size_t capacity) {
  auto state = std::make_shared<detail::ChannelState<T>>();
  state->capacity = capacity;
  return {Sender<T>(state), Receiver<T>(state)};
}

/// For one answer, given with `try_send`. The receiver gets none if the sender goes without one.
template <typename T>
Channel<T> make_one_shot() {
  return make_channel<T>(1);
}

}  // namespace tavrin::async
