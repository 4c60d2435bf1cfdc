#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "async/mutex.h"
#include "identity/profile/paths.h"
#include "identity/token/access.h"
#include "link/transport/renewal.h"
#include "logging/log.h"
#include "logging/redaction.h"

// The OAuth access token by which a gateway knows the user. Failures are `IdentityError`s.
namespace tavrin::sandbox {

inline constexpr logging::Logger gateway_log("tavrin::gateway");

using GatewayBearer = link::MintedBearer;

/// Tries up to three times, but only while a request may have been delivered without an answer.
Task<GatewayBearer> redeem_with_retry(std::function<Task<identity::AccessToken>()> redeem);

/// The caller puts the token on the redaction list.
Task<GatewayBearer> redeem_gateway_bearer(identity::TokenAccess access);

/// Fresh bearers from the retained session, which is opened once, when first needed.
class GatewayBearerSource {
 public:
  explicit GatewayBearerSource(identity::ConfigPaths paths) : paths_(std::move(paths)) {}

  /// May give a cached token. Both register theirs for redaction; the source must outlive them.
  Task<GatewayBearer> resolve_gateway_bearer();

  /// Always refreshes.
  Task<GatewayBearer> mint_gateway_bearer();

 private:
  Task<identity::TokenAccess> retained_session();

  identity::ConfigPaths paths_;
  async::Mutex opening_;
  std::optional<identity::TokenAccess> retained_;
  logging::SecretSlot minted_slot_;
};

/// What the opening of a session to a gateway starts with.
struct GatewayBearerState {
  /// None if one has to be redeemed.
  std::optional<GatewayBearer> held;
  std::shared_ptr<GatewayBearerSource> source;
};

}  // namespace tavrin::sandbox
