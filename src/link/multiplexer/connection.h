#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "base/time.h"
#include "link/multiplexer/outbox.h"
#include "link/multiplexer/rtt_tracker.h"
#include "link/multiplexer/stream_core.h"

namespace tavrin::link {

/// A client numbers its streams 1, 3, 5 and so on, a server 2, 4, 6.
enum class Mode { Client, Server };

/// The multiplexer's decisions: frames in, frames out through `outbox`. It has no I/O and no clock.
class Connection {
 public:
  explicit Connection(Mode mode, const MuxConfig& config = link_mux_config);
  Connection(const Connection&) = delete;
  ~Connection() { end(); }

  /// Eight hexadecimal digits, for the log.
  const std::string& name() const { return name_; }

  /// False once the peer has said GoAway, or after `close` or `end`. Every stream is then closed.
  bool running() const { return running_; }

  /// Sends nothing: the stream's first frame announces it. Throws an `IoError`, which ends nothing.
  /// Null, with nothing logged, where it would leave fewer than `leave_free` streams free: some
  /// streams may not take the last few, which are kept for the others.
  std::shared_ptr<StreamCore> open_stream(Instant now, std::size_t leave_free = 0);

  /// The oldest stream that the peer has opened, or null.
  std::shared_ptr<StreamCore> accept_stream();

  /// Its holder has let go.
  void retire_stream(StreamCore& stream);

  /// A breach of the protocol is answered with a GoAway, and it is for the peer to hang up.
  void handle_frame(const Frame& frame, Instant now);

  /// False while a peer that does not read has piled up too many answers.
  bool wants_input() const;

  /// Call whenever there is traffic.
  void ping_if_due(Instant now);

  /// Our own orderly end: a GoAway follows what is queued.
  void close();

  /// The carrier is gone.
  void end();

  Outbox outbox;
  async::WaitQueue inbound_arrived;

 private:
  StreamCore* find(StreamId id);
  StreamCore* admit_stream(const Frame& frame, Instant now);
  void handle_stream_frame(const Frame& frame, Instant now);
  void refuse_beyond_window(const StreamCore& stream, const Header& header);
  void handle_ping(const Header& header, Instant now);
  void reply(const Header& header);
  void go_away(GoAwayCode code);
  std::shared_ptr<StreamCore> new_stream(StreamId id, StreamCore::Origin origin, Instant now);
  std::string describe() const;

  Mode mode_;
  std::size_t stream_limit_;
  std::string name_;
  bool running_ = true;
  std::uint64_t next_stream_id_;
  std::map<StreamId, std::shared_ptr<StreamCore>> streams_;
  std::deque<std::shared_ptr<StreamCore>> inbound_;
  RttTracker rtt_;
  std::shared_ptr<WindowGrowth> growth_;
  BatchShare replies_;
};

}  // namespace tavrin::link
