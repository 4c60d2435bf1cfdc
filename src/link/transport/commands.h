#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

#include "async/task.h"
#include "async/wait_queue.h"
#include "link/proto/messages.h"

namespace tavrin::link {

/// The messages that wait for the link's control stream, in three kinds:
/// - heartbeats and their answers, which go ahead of everything else;
/// - ordinary messages, which wait for room among the first `capacity`;
/// - the cancels, resizes and signals of running operations, which never wait and are never lost.
///   Past `capacity` they still queue, in order, a resize standing for the one that still waits
///   and a repeated cancel or signal for nothing, so that they stay a few per operation.
///
/// A message that no frame of the link could carry is refused here, and the link goes on.
class CommandQueue {
 public:
  CommandQueue(std::size_t capacity, std::uint64_t max_frame)
      : capacity_(capacity), max_frame_(max_frame) {}
  CommandQueue(const CommandQueue&) = delete;

  /// Throws a `StubError` if no frame of the link can carry the message.
  void check_length(const proto::Control& message) const;
  bool fits(const proto::Control& message) const;

  /// An ordinary message, whether or not there is room. False once closed.
  bool push(proto::Control message);
  bool has_room() const { return ordinary_.size() < capacity_; }

  /// Dropped once closed, or if too long for a frame.
  void post(proto::Control message);

  /// False if too many wait already, or if closed: a host that pings faster than the answers can
  /// leave gets no more of them, and those still to go prove the link alive.
  bool post_heartbeat(proto::Control message);

  /// None once closed and empty.
  std::optional<proto::Control> try_receive();
  bool has_waiting() const { return !heartbeats_.empty() || !ordinary_.empty(); }

  /// Refuses further messages; those queued can still be received.
  void close();
  bool is_closed() const { return closed_; }

  async::WaitQueue readable;
  async::WaitQueue writable;
  async::WaitQueue closing;

 private:
  static constexpr std::size_t max_waiting_heartbeats = 16;

  /// Whether an equal message, or an older resize of the same operation that it replaces, waits.
  bool merges_into_waiting(proto::Control& message);

  std::size_t capacity_;
  std::uint64_t max_frame_;
  std::deque<proto::Control> heartbeats_;
  std::deque<proto::Control> ordinary_;
  bool closed_ = false;
};

/// A share of the queue, which may be copied. It does not keep the link alive.
class CommandSender {
 public:
  explicit CommandSender(std::shared_ptr<CommandQueue> queue) : queue_(std::move(queue)) {}

  /// Waits for room. False once the link has ended. A cancelled send has sent nothing. Throws a
  /// `StubError` at once if the message is too long for a frame.
  Task<bool> send(proto::Control message) const { return send_to(queue_, std::move(message)); }

  /// For a cancel, a resize or a signal: never waits.
  void post(proto::Control message) const { queue_->post(std::move(message)); }

  bool is_closed() const { return queue_->is_closed(); }

  /// Ends once the link has ended.
  Task<> closed() const { return wait_until_closed(queue_); }

 private:
  static Task<bool> send_to(std::shared_ptr<CommandQueue> queue, proto::Control message);
  static Task<> wait_until_closed(std::shared_ptr<CommandQueue> queue);

  std::shared_ptr<CommandQueue> queue_;
};

/// The driver's end of the queue: heartbeats first, then the rest in order. None once the queue is
/// closed and empty.
Task<std::optional<proto::Control>> receive_command(CommandQueue& queue);

}  // namespace tavrin::link
