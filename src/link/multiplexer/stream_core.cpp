#include "link/multiplexer/stream_core.h"

#include <algorithm>
#include <array>
#include <utility>

#include "link/multiplexer/diagnostics.h"

namespace tavrin::link {
namespace {

using logging::Level;

// Bounds the outbox whatever credit the peer gives, and gives every stream a turn in each batch.
constexpr std::size_t share_of_batch = stream_window / 2;

constexpr std::array state_names{"Open", "SendClosed", "RecvClosed", "Closed"};

}  // namespace

StreamCore::StreamCore(std::string_view connection_name, StreamId id, Origin origin, Outbox& outbox,
                       const RttTracker& rtt, std::shared_ptr<WindowGrowth> growth, Instant now)
    : id_(id),
      name_(fmt::format("{}/{}", connection_name, id)),
      outbox_(outbox),
      flow_(std::move(growth), rtt, now),
      pending_flag_(origin == Origin::Ours ? flag::syn : flag::ack) {}

std::size_t StreamCore::read(std::span<char> buffer, Instant now) {
  const std::size_t size = buffer_.read(buffer);
  if (size > 0) stream_log(Level::Trace, "{}: read {} bytes", name_, size);
  return_credit(now);
  return size;
}

void StreamCore::return_credit(Instant now) {
  if (input_ended()) return;
  if (const auto credit = flow_.credit_to_return(buffer_.size(), now)) {
    send({.tag = Tag::WindowUpdate, .flags = std::exchange(pending_flag_, 0), .length = *credit});
  }
}

std::size_t StreamCore::write(std::string_view bytes) {
  const std::size_t size = std::min(
      {bytes.size(), std::size_t{flow_.send_window()}, share_of_batch - share_.used(outbox_)});
  flow_.take_send_credit(static_cast<std::uint32_t>(size));
  share_.add(outbox_, size);
  for (std::size_t done = 0; done < size; done += max_write_frame) {
    const std::string_view body = bytes.substr(done, std::min(max_write_frame, size - done));
    stream_log(Level::Trace, "{}: write {} bytes", name_, body.size());
    const std::uint16_t flags = std::exchange(pending_flag_, 0);
    if (flags == flag::ack) transition_state(State::Open);
    send({.tag = Tag::Data, .flags = flags, .length = static_cast<std::uint32_t>(body.size())},
         body);
  }
  return size;
}

void StreamCore::finish() {
  if (!can_write()) return;
  stream_log(Level::Trace, "{}: close", name_);
  const std::uint16_t ack = pending_flag_ == flag::ack ? std::exchange(pending_flag_, 0) : 0;
  connection_log(Level::Trace, "{}: sending close", name_);
  outbox_.push(
      {.tag = Tag::Data, .flags = static_cast<std::uint16_t>(flag::fin | ack), .stream_id = id_});
  transition_state(State::SendClosed);
}

void StreamCore::release() {
  if (state_ == State::Open || (state_ == State::SendClosed && reset_after_shutdown_)) {
    send({.tag = Tag::Data, .flags = flag::rst});
  }
  if (state_ == State::RecvClosed) send({.tag = Tag::Data, .flags = flag::fin});
  transition_state(State::Closed);
}

bool StreamCore::on_data(std::string_view body, Instant now) {
  if (!flow_.take_receive_credit(body.size(), now)) return false;
  buffer_.push(body);
  readable.wake_all();
  return true;
}

bool StreamCore::on_credit(std::uint32_t credit) {
  if (!flow_.add_send_credit(credit)) return false;
  writable.wake_all();
  return true;
}

void StreamCore::on_connection_end() {
  lost_ = !input_ended();
  transition_state(State::Closed);
}

void StreamCore::send(Header header, std::string_view body) {
  header.stream_id = id_;
  connection_log(Level::Trace, "{}: sending: {}", name_, header);
  outbox_.push(header, body);
}

void StreamCore::transition_state(State requested) {
  const std::string_view previous = state_text(state_);
  if (requested != State::Open) {
    state_ = state_ == State::Open || state_ == requested ? requested : State::Closed;
  } else if (state_ == State::Open) {
    acknowledged_ = true;
  }
  stream_log(Level::Trace, "{}: update state: (from {} to {} -> {})", name_, previous,
             requested == State::Open ? "Open { acknowledged: true }" : state_text(requested),
             state_text(state_));
  if (requested == State::Open) return;  // Nobody waits for that.
  readable.wake_all();
  writable.wake_all();
}

std::string_view StreamCore::state_text(State state) const {
  if (state != State::Open) return state_names.at(std::to_underlying(state));
  return acknowledged_ ? "Open { acknowledged: true }" : "Open { acknowledged: false }";
}

}  // namespace tavrin::link
