#include "link/multiplexer/stream_core.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

#include "link/multiplexer/diagnostics.h"

namespace tavrin::link {
namespace {

using logging::Level;

// Bounds the outbox whatever credit the peer gives, and gives every stream a turn in each batch.
constexpr std::size_t share_of_batch = stream_window / 2;

constexpr std::array state_names{"Open", "SendClosed", "RecvClosed", "Closed"};

constexpr double mebibyte = 1024 * 1024;

}  // namespace

StreamCore::StreamCore(std::string_view connection_name, StreamId id, Origin origin, Outbox& outbox,
                       const RttTracker& rtt, Instant now)
    : id_(id),
      name_(fmt::format("{}/{}", connection_name, id)),
      outbox_(outbox),
      rtt_(rtt),
      pending_flag_(origin == Origin::Ours ? flag::syn : flag::ack),
      last_update_(now) {}

std::size_t StreamCore::read(std::span<char> buffer, Instant now) {
  const std::size_t size = buffer_.copy(buffer.data(), buffer.size(), read_position_);
  read_position_ += size;
  if (size > 0) stream_log(Level::Trace, "{}: read {} bytes", name_, size);
  return_credit(now);
  return size;
}

void StreamCore::return_credit(Instant now) {
  const auto credit = static_cast<std::uint32_t>(stream_window - receive_window_ - unread());
  if (input_ended() || credit < stream_window / 2) return;
  const std::chrono::duration<double> elapsed = now - last_update_;
  if (flow_log.enabled(Level::Trace)) {
    const double megabytes = credit / mebibyte;
    flow_log(Level::Trace, "received {} mb in {} seconds ({} mbit/s)", megabytes, elapsed.count(),
             elapsed.count() > 0 ? megabytes * 8 / elapsed.count()
                                 : std::numeric_limits<double>::infinity());
  }
  // A window would grow when the credit comes back within two round trips, but the connection's
  // budget is no more than every stream's first window, so there is never room to grow into.
  if (const auto rtt = rtt_.estimate(); rtt && elapsed < 2 * *rtt) {
    flow_log(Level::Debug, "old window_max: {} mb, new window_max: {} mb", stream_window / mebibyte,
             stream_window / mebibyte);
  }
  last_update_ = now;
  receive_window_ += credit;
  send({.tag = Tag::WindowUpdate, .flags = std::exchange(pending_flag_, 0), .length = credit});
}

std::size_t StreamCore::write(std::string_view bytes) {
  const std::size_t size =
      std::min({bytes.size(), std::size_t{send_window_}, share_of_batch - share_.used(outbox_)});
  send_window_ -= static_cast<std::uint32_t>(size);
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

bool StreamCore::on_data(std::string_view body) {
  if (body.size() > receive_window_) return false;
  receive_window_ -= static_cast<std::uint32_t>(body.size());
  // Moving the unread bytes up pays only when they are the smaller part.
  if (read_position_ >= unread()) buffer_.erase(0, std::exchange(read_position_, 0));
  buffer_ += body;
  readable.wake_all();
  return true;
}

bool StreamCore::on_credit(std::uint32_t credit) {
  if (!std::in_range<std::uint32_t>(std::uint64_t{send_window_} + credit)) return false;
  send_window_ += credit;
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
