#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "sandbox/gateway/bearer.h"

// A parent hands its bearer to a child as one line of standard input, which spares it a redeem.
namespace tavrin::sandbox {

/// Set for a child that has such a line waiting.
inline constexpr auto inherit_bearer_variable = "TAVRIN_INHERIT_BEARER";

struct BearerHandoff {
  Secret access_token;
  std::uint64_t expires_at_ms = 0;

  static BearerHandoff of(GatewayBearer bearer, WallTime now);

  Duration time_left(WallTime now) const;

  /// Worth using: it has a token, and 30 seconds left.
  bool is_fresh(WallTime now) const;
};

/// Without a line feed.
Secret serialize_bearer_handoff(const BearerHandoff& handoff);

/// None unless it is well-formed and fresh.
std::optional<BearerHandoff> parse_bearer_handoff(std::string_view line, WallTime now);

/// None unless the enrollment is a `gateway`'s. Holds the inherited bearer while that is fresh;
/// standard input is read for it at most once per process, and for at most two seconds.
Task<std::optional<GatewayBearerState>> gateway_bearer_for_process(bool gateway);

}  // namespace tavrin::sandbox
