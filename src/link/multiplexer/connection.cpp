#include "link/multiplexer/connection.h"

#include <limits>
#include <utility>

#include "base/error.h"
#include "link/multiplexer/diagnostics.h"
#include "platform/random.h"

namespace tavrin::link {
namespace {

using logging::Level;

constexpr std::uint64_t last_stream_id = std::numeric_limits<StreamId>::max() - 2;
constexpr std::size_t max_queued_reply_bytes = 16 * 1024;

/// A link accepts none of the host's streams, which must not use up those that we may open.
constexpr std::size_t max_parked_streams = 32;

std::string_view mode_name(Mode mode) { return mode == Mode::Client ? "Client" : "Server"; }

}  // namespace

Connection::Connection(Mode mode, const MuxConfig& config)
    : mode_(mode),
      stream_limit_(config.stream_limit),
      name_(fmt::format("{:08x}", platform::random_number<std::uint32_t>())),
      next_stream_id_(mode == Mode::Client ? 1 : 2),
      growth_(std::make_shared<WindowGrowth>(config)) {
  connection_log(Level::Debug, "new connection: {} ({})", name_, mode_name(mode));
}

std::shared_ptr<StreamCore> Connection::open_stream(Instant now, std::size_t leave_free) {
  if (!running_) throw IoError(IoErrorKind::BrokenPipe, "mux driver gone");
  if (leave_free > 0 && streams_.size() + leave_free >= stream_limit_) {
    connection_log(Level::Debug, "{}: keeping the last {} streams free", name_, leave_free);
    return nullptr;
  }
  if (streams_.size() >= stream_limit_) {
    connection_log(Level::Error, "{}: maximum number of streams reached", name_);
    throw IoError(IoErrorKind::Other, "maximum number of streams reached");
  }
  connection_log(Level::Trace, "{}: creating new outbound stream", name_);
  if (next_stream_id_ > last_stream_id) {
    end();  // Only a new connection can carry further streams.
    throw IoError(IoErrorKind::Other, "number of stream ids has been exhausted");
  }
  const auto id = static_cast<StreamId>(std::exchange(next_stream_id_, next_stream_id_ + 2));
  auto stream = streams_[id] = new_stream(id, StreamCore::Origin::Ours, now);
  connection_log(Level::Debug, "{}: new outbound (Stream {}) of {}", name_, stream->name(),
                 describe());
  return stream;
}

std::shared_ptr<StreamCore> Connection::accept_stream() {
  if (inbound_.empty()) return nullptr;
  auto stream = std::move(inbound_.front());
  inbound_.pop_front();
  return stream;
}

void Connection::retire_stream(StreamCore& stream) {
  connection_log(Level::Trace, "{}: removing dropped stream {}", name_, stream.id());
  stream.release();
  streams_.erase(stream.id());
}

void Connection::handle_frame(const Frame& frame, Instant now) {
  if (!running_) return;
  connection_log(Level::Trace, "{}: received: {}", name_, frame.header);
  switch (frame.header.tag) {
    case Tag::Data:
    case Tag::WindowUpdate: return handle_stream_frame(frame, now);
    case Tag::Ping: return handle_ping(frame.header, now);
    case Tag::GoAway: return end();
  }
}

void Connection::handle_stream_frame(const Frame& frame, Instant now) {
  const Header& header = frame.header;
  const bool is_data = header.tag == Tag::Data;
  StreamCore* stream = find(header.stream_id);
  if (stream && header.has(flag::ack)) stream->on_ack();
  if (header.has(flag::rst)) {
    if (stream) stream->on_reset();
    outbox.taken.wake_all();  // Its writer may be waiting for room.
    return;
  }
  if (header.has(flag::syn)) {
    stream = admit_stream(frame, now);
  } else if (!stream) {
    connection_log(Level::Trace, "{}/{}: {} for unknown stream, possibly dropped earlier: {}",
                   name_, header.stream_id, is_data ? "data frame" : "window update", header);
  } else if (!(is_data ? stream->on_data(frame.body, now) : stream->on_credit(header.length))) {
    return refuse_beyond_window(*stream, header);
  }
  if (stream && header.has(flag::fin)) stream->on_fin();
}

/// Null if the peer may not open it, or not with this frame.
StreamCore* Connection::admit_stream(const Frame& frame, Instant now) {
  const Header& header = frame.header;
  const StreamId id = header.stream_id;
  const bool is_data = header.tag == Tag::Data;
  auto stream = new_stream(id, StreamCore::Origin::Peers, now);
  if (id % 2 == next_stream_id_ % 2) {
    connection_log(Level::Error, "{}: invalid stream id {}", name_, id);
    go_away(GoAwayCode::ProtocolError);
  } else if (find(id)) {
    connection_log(Level::Error, "{}: stream already exists", stream->name());
    go_away(GoAwayCode::ProtocolError);
  } else if (streams_.size() >= stream_limit_) {
    connection_log(Level::Error, "{}: maximum number of streams reached", name_);
    go_away(is_data ? GoAwayCode::InternalError : GoAwayCode::ProtocolError);
  } else if (!(is_data ? stream->on_data(frame.body, now) : stream->on_credit(header.length))) {
    refuse_beyond_window(*stream, header);
  } else if (mode_ == Mode::Client && inbound_.size() == max_parked_streams) {
    replies_.add(outbox, Header::size);  // Its reset, which the peer may never read.
    stream->release();
  } else {
    inbound_.push_back(streams_[id] = stream);
    inbound_arrived.wake_all();
    connection_log(Level::Trace, "{}: new inbound (Stream {}) of {}", name_, stream->name(),
                   describe());
    return stream.get();
  }
  return nullptr;
}

void Connection::refuse_beyond_window(const StreamCore& stream, const Header& header) {
  const std::string_view data_fault = header.has(flag::syn)
                                          ? "1st body of stream exceeds default credit"
                                          : "frame body larger than window of stream";
  connection_log(Level::Error, "{}: {}", stream.name(),
                 header.tag == Tag::Data ? data_fault
                                         : "could not increase the send window, invalid window "
                                           "update for the current flow control window");
  go_away(GoAwayCode::ProtocolError);
}

void Connection::handle_ping(const Header& header, Instant now) {
  if (header.has(flag::ack)) {
    if (!rtt_.match_pong(header.length, now)) go_away(GoAwayCode::ProtocolError);
  } else if (header.stream_id == 0 || find(header.stream_id)) {
    connection_log(Level::Trace, "{}/0: pong", name_);
    reply({.tag = Tag::Ping, .flags = flag::ack, .length = header.length});
  } else {
    connection_log(Level::Debug, "{}/{}: ping for unknown stream, possibly dropped earlier: {}",
                   name_, header.stream_id, header);
  }
}

bool Connection::wants_input() const { return replies_.used(outbox) < max_queued_reply_bytes; }

void Connection::ping_if_due(Instant now) {
  if (!running_) return;
  if (const auto nonce = rtt_.due_ping(now)) {
    outbox.push({.tag = Tag::Ping, .flags = flag::syn, .length = *nonce});
  }
}

void Connection::close() {
  if (running_) outbox.push({.tag = Tag::GoAway, .length = std::to_underlying(GoAwayCode::Normal)});
  end();
}

void Connection::end() {
  running_ = false;
  for (const auto& [id, stream] : std::exchange(streams_, {})) stream->on_connection_end();
  for (async::WaitQueue* queue : {&inbound_arrived, &outbox.filled, &outbox.taken})
    queue->wake_all();
}

std::shared_ptr<StreamCore> Connection::new_stream(StreamId id, StreamCore::Origin origin,
                                                   Instant now) {
  return std::make_shared<StreamCore>(name_, id, origin, outbox, rtt_, growth_, now);
}

StreamCore* Connection::find(StreamId id) {
  const auto entry = streams_.find(id);
  return entry == streams_.end() ? nullptr : entry->second.get();
}

void Connection::reply(const Header& header) {
  replies_.add(outbox, Header::size);
  outbox.push(header);
}

void Connection::go_away(GoAwayCode code) {
  connection_log(Level::Trace, "{}: sending term", name_);
  reply({.tag = Tag::GoAway, .length = std::to_underlying(code)});
}

std::string Connection::describe() const {
  return fmt::format("(Connection {} {} (streams {}))", name_, mode_name(mode_), streams_.size());
}

}  // namespace tavrin::link
