#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "async/wait_queue.h"
#include "base/time.h"
#include "link/multiplexer/chunks.h"
#include "link/multiplexer/flow_control.h"
#include "link/multiplexer/outbox.h"

namespace tavrin::link {

inline constexpr std::size_t max_write_frame = 16 * 1024;

/// One stream's state, windows and unread bytes. Nothing here waits or does I/O.
class StreamCore {
 public:
  enum class Origin { Ours, Peers };

  StreamCore(std::string_view connection_name, StreamId id, Origin origin, Outbox& outbox,
             const RttTracker& rtt, std::shared_ptr<WindowGrowth> growth, Instant now);

  StreamId id() const { return id_; }

  /// "<connection>/<stream>"
  const std::string& name() const { return name_; }

  /// The peer will send nothing more, though bytes may still be unread.
  bool input_ended() const { return state_ == State::RecvClosed || state_ == State::Closed; }
  bool can_write() const { return state_ == State::Open || state_ == State::RecvClosed; }
  bool has_unread() const { return buffer_.size() > 0; }
  bool has_credit() const { return flow_.send_window() > 0; }
  std::uint32_t window_max() const { return flow_.window_max(); }

  /// The input ended because the connection did, so it may be incomplete.
  bool lost() const { return lost_; }

  /// What its unread bytes take in memory.
  std::size_t held() const { return buffer_.held(); }

  // What the holder does.

  /// Returns credit for what has been read, once that is half of the window.
  std::size_t read(std::span<char> buffer, Instant now);

  /// Takes what the peer's window and this stream's share of the batch allow. Needs `can_write`.
  std::size_t write(std::string_view bytes);
  void finish();
  void release();
  void reset_if_released_early() { reset_after_shutdown_ = true; }

  // What the peer and the connection do. False is a breach of flow control, and changes nothing.

  [[nodiscard]] bool on_data(std::string_view body, Instant now);
  [[nodiscard]] bool on_credit(std::uint32_t credit);
  /// The peer has accepted the stream that we opened.
  void on_ack() { transition_state(State::Open); }
  void on_fin() { transition_state(State::RecvClosed); }
  void on_reset() { transition_state(State::Closed); }
  void on_connection_end();

  async::WaitQueue readable;
  async::WaitQueue writable;

 private:
  enum class State { Open, SendClosed, RecvClosed, Closed };

  void return_credit(Instant now);
  void send(Header header, std::string_view body = {});
  /// Asking for `Open` marks an open stream as acknowledged.
  void transition_state(State requested);
  std::string_view state_text(State state) const;

  StreamId id_;
  std::string name_;
  /// Used only until the state is `Closed`, which it is before the connection goes.
  Outbox& outbox_;
  /// Its round-trip tracker too.
  FlowControl flow_;
  BatchShare share_;
  State state_ = State::Open;
  bool acknowledged_ = false;
  bool lost_ = false;
  bool reset_after_shutdown_ = false;
  /// SYN or ACK, until a frame has carried it.
  std::uint16_t pending_flag_;
  ChunkQueue buffer_;
};

}  // namespace tavrin::link
