#pragma once

#include <cstdint>
#include <optional>

#include "base/time.h"

namespace tavrin::link {

/// Measures the round trip with one ping at a time. It sets no timer: an idle link sends nothing.
class RttTracker {
 public:
  /// The value of a ping to send now.
  std::optional<std::uint32_t> due_ping(Instant now);

  /// False if we sent no such ping.
  bool match_pong(std::uint32_t nonce, Instant now);

  /// The last round trip measured.
  std::optional<Duration> estimate() const { return estimate_; }

 private:
  struct InFlight {
    Instant sent_at;
    std::uint32_t nonce;
  };

  Instant next_ping_at_ = Instant::min();
  std::optional<InFlight> in_flight_;
  std::optional<Duration> estimate_;
};

}  // namespace tavrin::link
