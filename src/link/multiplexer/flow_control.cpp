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

}  // namespace

WindowGrowth::WindowGrowth(const MuxConfig& config) {
  if (!config.connection_window_budget) return;
  const std::uint64_t guaranteed = config.stream_limit * std::uint64_t{stream_window};
  spare_ =
      *config.connection_window_budget - std::min(guaranteed, *config.connection_window_budget);
}

std::uint32_t WindowGrowth::grow(std::uint32_t window_max) {
  const std::uint64_t doubled =
      window_max >= std::uint32_t{1} << 31 ? largest_window : 2 * std::uint64_t{window_max};
  const std::uint64_t limit =
      spare_ ? std::min<std::uint64_t>(window_max + (*spare_ - total_), largest_window)
             : largest_window;
  const auto grown = static_cast<std::uint32_t>(std::min(doubled, limit));
  total_ += grown - window_max;
  return grown;
}

bool FlowControl::add_send_credit(std::uint32_t credit) {
  if (!std::in_range<std::uint32_t>(std::uint64_t{send_window_} + credit)) return false;
  send_window_ += credit;
  return true;
}

bool FlowControl::take_receive_credit(std::size_t size) {
  if (size > receive_window_) return false;
  receive_window_ -= static_cast<std::uint32_t>(size);
  return true;
}

std::optional<std::uint32_t> FlowControl::credit_to_return(std::size_t buffered, Instant now) {
  const auto unread = static_cast<std::uint32_t>(std::min<std::size_t>(buffered, largest_window));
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
    const std::uint32_t grown = growth_->grow(window_max_);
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

}  // namespace tavrin::link
