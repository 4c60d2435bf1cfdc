#include "link/multiplexer/flow_control.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "link/multiplexer/diagnostics.h"

namespace tavrin::link {
namespace {

using logging::Level;

constexpr std::uint32_t largest_window = std::numeric_limits<std::uint32_t>::max();

constexpr double mebibyte = 1024 * 1024;

// A pause of a few round trips is a reader that falls behind for a moment, and a second is long
// enough that a window grown back after it costs little.
constexpr int quiet_round_trips = 8;
constexpr Duration shortest_quiet = 1s;

}  // namespace

WindowGrowth::WindowGrowth(const MuxConfig& config)
    : largest_window_(config.largest_stream_window) {
  if (!config.connection_window_budget) return;
  const std::uint64_t guaranteed = config.stream_limit * std::uint64_t{stream_window};
  spare_ =
      *config.connection_window_budget - std::min(guaranteed, *config.connection_window_budget);
}

std::uint32_t WindowGrowth::grow(const FlowControl& stream, Instant now) {
  const std::uint32_t window = stream.window_max();
  const std::uint64_t doubled = std::min<std::uint64_t>(2 * std::uint64_t{window}, largest_window_);
  if (spare_ && window + (*spare_ - total_) < doubled) {
    for (FlowControl* other : streams_) {
      if (other != &stream) other->give_back_if_quiet(now);
    }
  }
  const std::uint64_t limit = spare_ ? window + (*spare_ - total_) : largest_window;
  const auto grown = static_cast<std::uint32_t>(std::min(doubled, limit));
  total_ += grown - window;
  return grown;
}

FlowControl::FlowControl(std::shared_ptr<WindowGrowth> growth, const RttTracker& rtt, Instant now)
    : growth_(std::move(growth)), rtt_(rtt), last_update_(now), last_data_(now) {
  growth_->join(*this);
}

FlowControl::~FlowControl() {
  growth_->leave(*this);
  growth_->release(window_max_ - stream_window);
}

bool FlowControl::add_send_credit(std::uint32_t credit) {
  if (!std::in_range<std::uint32_t>(std::uint64_t{send_window_} + credit)) return false;
  send_window_ += credit;
  return true;
}

bool FlowControl::take_receive_credit(std::size_t size, Instant now) {
  if (size > receive_window_) return false;
  receive_window_ -= static_cast<std::uint32_t>(size);
  unread_ += static_cast<std::uint32_t>(size);
  last_data_ = now;
  return true;
}

std::optional<std::uint32_t> FlowControl::credit_to_return(std::size_t buffered, Instant now) {
  const auto unread = static_cast<std::uint32_t>(std::min<std::size_t>(buffered, largest_window));
  unread_ = unread;
  const std::uint32_t received = window_max_ - receive_window_;
  std::uint32_t credit = received > unread ? received - unread : 0;
  if (credit < window_max_ / 2) return std::nullopt;

  const std::chrono::duration<double> elapsed = now - last_update_;
  if (flow_log.enabled(Level::Trace)) {
    const double megabytes = credit / mebibyte;
    flow_log(Level::Trace, "received {} mb in {} seconds ({} mbit/s)", megabytes, elapsed.count(),
             elapsed.count() > 0 ? megabytes * 8 / elapsed.count()
                                 : std::numeric_limits<double>::infinity());
  }
  if (const auto rtt = rtt_.estimate(); rtt && elapsed < 2 * *rtt) {
    const std::uint32_t grown = growth_->grow(*this, now);
    flow_log(Level::Debug, "old window_max: {} mb, new window_max: {} mb", window_max_ / mebibyte,
             grown / mebibyte);
    window_max_ = grown;
    const std::uint32_t outstanding = window_max_ - receive_window_;
    credit = outstanding > unread ? outstanding - unread : 0;
  }
  last_update_ = now;
  receive_window_ += credit;
  return credit;
}

void FlowControl::give_back_if_quiet(Instant now) {
  const Duration quiet =
      std::max<Duration>(quiet_round_trips * rtt_.estimate().value_or(0s), shortest_quiet);
  if (now - last_data_ < quiet) return;
  // The peer may still send what it was granted, and the window never drops below that.
  const std::uint32_t held = std::max(stream_window, receive_window_ + unread_);
  if (held >= window_max_) return;
  flow_log(Level::Debug, "quiet, old window_max: {} mb, new window_max: {} mb",
           window_max_ / mebibyte, held / mebibyte);
  growth_->release(window_max_ - held);
  window_max_ = held;
}

}  // namespace tavrin::link
