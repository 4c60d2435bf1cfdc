#include "link/multiplexer/rtt_tracker.h"

#include "link/multiplexer/diagnostics.h"
#include "platform/random.h"

namespace tavrin::link {
namespace {

using logging::Level;

constexpr Duration ping_period = 10s;

}  // namespace

std::optional<std::uint32_t> RttTracker::due_ping(Instant now) {
  if (in_flight_ || now < next_ping_at_) return std::nullopt;
  in_flight_ = {.sent_at = now, .nonce = platform::random_number<std::uint32_t>()};
  rtt_log(Level::Debug, "sending ping {}", in_flight_->nonce);
  return in_flight_->nonce;
}

bool RttTracker::match_pong(std::uint32_t nonce, Instant now) {
  if (!in_flight_) {
    rtt_log(Level::Error, "received unexpected pong {}", nonce);
    return false;
  }
  if (nonce != in_flight_->nonce) {
    rtt_log(Level::Error, "received pong with {} but expected {}", nonce, in_flight_->nonce);
    return false;
  }
  estimate_ = now - in_flight_->sent_at;
  rtt_log(Level::Debug, "received pong {}, estimated round-trip-time {}", nonce,
          format_short_duration(*estimate_));
  in_flight_.reset();
  next_ping_at_ = now + ping_period;
  return true;
}

}  // namespace tavrin::link
