#pragma once

#include "sandbox/gateway/bearer.h"
#include "sandbox/remote/features.h"

namespace tavrin::sandbox {

/// A link, with what the attempt to give it a bearer has come to.
struct SeatedLink {
  std::shared_ptr<link::LinkSession> link;
  async::TaskHandle refresh_task;
  /// Why there is no bearer, if only a new sign-in can give one.
  std::optional<std::string> gateway_refusal;
};

/// Gives a gateway the user's bearer, over the link or on a new one, and keeps it fresh. It never
/// fails: the worst outcome is a warning and the same link without a bearer.
Task<SeatedLink> seat_gateway_bearer(std::shared_ptr<link::LinkSession> link,
                                     CarrierContext context, GatewayBearerState state);

}  // namespace tavrin::sandbox
