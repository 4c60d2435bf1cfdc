/*
 * Holds control messages between the tasks that send them and the driver that takes them out, in
 * one deque for heartbeats and one for the rest. An ordinary send waits on writable until there is
 * room and then pushes; post and post_heartbeat never wait. Adding a message wakes the receiver,
 * taking one wakes the senders, and closing wakes everyone. Waiters test their condition again
 * after each wake, since another may have been quicker.
 */
#include "link/transport/commands.h"

#include <algorithm>

#include "link/error.h"
#include "link/proto/codec.h"

namespace tavrin::link {
namespace {

/// Whether `waiting` may stand for `message`, or take its place.
bool merges(proto::Control& waiting, const proto::Control& message) {
  if (const auto* resize = std::get_if<proto::PtyResize>(&message.msg)) {
    auto* older = std::get_if<proto::PtyResize>(&waiting.msg);
    if (!older || older->operation_id != resize->operation_id) return false;
    *older = *resize;
    return true;
  }
  if (const auto* cancel = std::get_if<proto::OperationCancel>(&message.msg)) {
    const auto* older = std::get_if<proto::OperationCancel>(&waiting.msg);
    return older && older->operation_id == cancel->operation_id;
  }
  if (const auto* signal = std::get_if<proto::Signal>(&message.msg)) {
    const auto* older = std::get_if<proto::Signal>(&waiting.msg);
    return older && older->operation_id == signal->operation_id && older->signal == signal->signal;
  }
  return false;
}

}  // namespace

void CommandQueue::check_length(const proto::Control& message) const {
  if (fits(message)) return;
  throw StubError::too_long(fmt::format("control message length {} exceeds max {}",
                                        proto::encoded_length(message), max_frame_));
}

bool CommandQueue::fits(const proto::Control& message) const {
  return proto::encoded_length(message) <= max_frame_;
}

bool CommandQueue::push(proto::Control message) {
  if (closed_) return false;
  ordinary_.push_back(std::move(message));
  readable.wake_all();
  return true;
}

// Changes the queue when it finds an older resize: with 80x24 waiting, a 120x40 for the same
// operation is written over it and leaves in its place.
bool CommandQueue::merges_into_waiting(proto::Control& message) {
  return std::ranges::any_of(ordinary_,
                             [&](proto::Control& waiting) { return merges(waiting, message); });
}

void CommandQueue::post(proto::Control message) {
  // The order matters: merging can overwrite a waiting message, so it comes last, after a message
  // too long for a frame has been dropped, and only when there is no room.
  if (closed_ || !fits(message) || (!has_room() && merges_into_waiting(message))) return;
  ordinary_.push_back(std::move(message));
  readable.wake_all();
}

bool CommandQueue::post_heartbeat(proto::Control message) {
  if (closed_ || heartbeats_.size() >= max_waiting_heartbeats) return false;
  heartbeats_.push_back(std::move(message));
  readable.wake_all();
  return true;
}

std::optional<proto::Control> CommandQueue::try_receive() {
  std::deque<proto::Control>& lane = heartbeats_.empty() ? ordinary_ : heartbeats_;
  if (lane.empty()) return std::nullopt;
  std::optional<proto::Control> message(std::in_place, std::move(lane.front()));
  lane.pop_front();
  writable.wake_all();
  return message;
}

void CommandQueue::close() {
  // Set before the wakes, so that those who wake find the queue closed and stop waiting.
  closed_ = true;
  for (async::WaitQueue* queue : {&readable, &writable, &closing}) queue->wake_all();
}

// Static, with the queue passed by value, so that the coroutine owns a share and can outlive its
// CommandSender. Nothing suspends between the last check for room and the push. If the queue
// closes during the wait, push returns false.
Task<bool> CommandSender::send_to(std::shared_ptr<CommandQueue> queue, proto::Control message) {
  queue->check_length(message);
  while (!queue->is_closed() && !queue->has_room()) co_await queue->writable.wait();
  co_return queue->push(std::move(message));
}

Task<> CommandSender::wait_until_closed(std::shared_ptr<CommandQueue> queue) {
  while (!queue->is_closed()) co_await queue->closing.wait();
}

// The queue is held by reference and must outlive the task. Messages left at closing are still
// handed out, one per call, before the empty result.
Task<std::optional<proto::Control>> receive_command(CommandQueue& queue) {
  while (!queue.has_waiting() && !queue.is_closed()) co_await queue.readable.wait();
  co_return queue.try_receive();
}

}  // namespace tavrin::link
