#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "base/time.h"
#include "link/multiplexer/rtt_tracker.h"

namespace tavrin::link {

/// Every stream starts with this window, and may always have it.
inline constexpr std::uint32_t stream_window = 256 * 1024;

struct MuxConfig {
  /// What the windows of all streams may add up to. None lets every window grow without bound.
  std::optional<std::uint64_t> connection_window_budget;
  std::size_t stream_limit = 128;
  /// No window grows beyond it.
  std::uint32_t largest_stream_window = std::numeric_limits<std::uint32_t>::max();
};

/// Beyond every stream's first window, room for eight to grow to 16 MiB, each of which carries some
/// 200 MB/s at a round trip of 80 ms. A stream that has gone quiet keeps what its peer may still
/// send, up to its whole window, so that is room for one more beside seven that once ran fast. It
/// bounds what a link holds for readers that have stalled.
inline constexpr MuxConfig link_mux_config{
    .connection_window_budget = 128 * std::uint64_t{stream_window} + (128 << 20),
    .stream_limit = 128,
    .largest_stream_window = 16 << 20,
};

class FlowControl;

/// What the windows of one connection's streams have grown by, together.
class WindowGrowth {
 public:
  /// A budget below `stream_limit` first windows leaves no room to grow.
  explicit WindowGrowth(const MuxConfig& config);

  /// The window that `stream` may have now: double its own, as far as the largest window and the
  /// budget allow. When the budget falls short, the streams that have gone quiet first give back
  /// what their peers can no longer send. Counts the growth.
  std::uint32_t grow(const FlowControl& stream, Instant now);

  /// A stream's window has shrunk by that much, or it has gone and it was its growth.
  void release(std::uint32_t bytes) { total_ -= bytes; }

  void join(FlowControl& stream) { streams_.push_back(&stream); }
  void leave(const FlowControl& stream) { std::erase(streams_, &stream); }

  std::uint64_t total() const { return total_; }

 private:
  std::optional<std::uint64_t> spare_;
  std::uint32_t largest_window_;
  std::uint64_t total_ = 0;
  /// Every stream of the connection, which asks for growth with `grow`.
  std::vector<FlowControl*> streams_;
};

/// One stream's windows, and when credit goes back to the peer. A window grows when its credit came
/// back within two round trips, which is a sign that the window, not the reader, holds it back. It
/// shrinks again once its stream has gone quiet and another one needs the room.
class FlowControl {
 public:
  /// `rtt` must outlive it.
  FlowControl(std::shared_ptr<WindowGrowth> growth, const RttTracker& rtt, Instant now);
  FlowControl(const FlowControl&) = delete;
  ~FlowControl();

  std::uint32_t receive_window() const { return receive_window_; }
  std::uint32_t window_max() const { return window_max_; }
  std::uint32_t send_window() const { return send_window_; }

  /// No more than the send window.
  void take_send_credit(std::uint32_t size) { send_window_ -= size; }

  /// False, leaving the window as it was, when the sum would not fit.
  [[nodiscard]] bool add_send_credit(std::uint32_t credit);

  /// False, leaving the window as it was, for more than it holds.
  [[nodiscard]] bool take_receive_credit(std::size_t size, Instant now);

  /// What to grant the peer now that only `buffered` bytes of what came are unread, once that is
  /// half a window.
  std::optional<std::uint32_t> credit_to_return(std::size_t buffered, Instant now);

  /// If nothing has come for a while, lowers the window to what the peer may still send and what
  /// is unread, which is all that the stream can come to hold.
  void give_back_if_quiet(Instant now);

 private:
  std::shared_ptr<WindowGrowth> growth_;
  const RttTracker& rtt_;
  /// When credit was last returned.
  Instant last_update_;
  /// When bytes last came.
  Instant last_data_;
  std::uint32_t receive_window_ = stream_window;
  std::uint32_t window_max_ = stream_window;
  std::uint32_t send_window_ = stream_window;
  /// As the last read left it; bytes that came since are counted in.
  std::uint32_t unread_ = 0;
};

}  // namespace tavrin::link
