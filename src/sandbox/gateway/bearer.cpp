/*
 * Obtains bearers for a gateway from the user's retained session. Both methods of the source open
 * that session on first need, redeem through `redeem_with_retry`, and register the token for
 * redaction before handing it out.
 */
#include "sandbox/gateway/bearer.h"

#include <array>

#include "async/timer.h"
#include "identity/token/retained_session.h"

namespace tavrin::sandbox {
namespace {

using identity::IdentityError;

// Two waits make three attempts.
constexpr std::array<std::chrono::milliseconds, 2> retry_delays{500ms, 2000ms};

GatewayBearer to_bearer(identity::AccessToken access) {
  // Turns the expiry time into a remaining span, which is zero if it has already passed.
  return {.token = std::move(access.token),
          .lifetime = std::max<Duration>(access.expires_at - wall_now(), 0s)};
}

}  // namespace

Task<GatewayBearer> redeem_with_retry(std::function<Task<identity::AccessToken>()> redeem) {
  for (std::size_t attempt = 0;; ++attempt) {
    try {
      co_return to_bearer(co_await redeem());
    } catch (const IdentityError& error) {
      const bool in_doubt = error.kind() == identity::IdentityErrorKind::NetworkInDoubt;
      // An error of another kind is final. The second test also keeps the index below within the
      // array.
      if (!in_doubt || attempt == retry_delays.size()) throw;
      gateway_log.warn(
          fmt::format("the redeem may have reached the service ({}); the token it holds could "
                      "already be spent — retrying in {}ms (attempt {} of {})",
                      error, retry_delays[attempt].count(), attempt + 1, retry_delays.size() + 1),
          {{"step", "token_refresh"}});
    }
    // C++ forbids `co_await` in a handler, so the wait comes after it.
    co_await async::sleep(retry_delays[attempt]);
  }
}

Task<GatewayBearer> redeem_gateway_bearer(identity::TokenAccess access) {
  // Captured by value, since the task may run after this function has returned.
  return redeem_with_retry([access] { return access.access_token(); });
}

Task<GatewayBearer> GatewayBearerSource::resolve_gateway_bearer() {
  GatewayBearer bearer = co_await redeem_gateway_bearer(co_await retained_session());
  logging::register_secret(bearer.token.expose());
  co_return bearer;
}

Task<GatewayBearer> GatewayBearerSource::mint_gateway_bearer() {
  const identity::TokenAccess access = co_await retained_session();
  // A reference is enough here, because this coroutine holds `access` until the redeem has ended.
  GatewayBearer bearer = co_await redeem_with_retry([&] { return access.refresh_access_token(); });
  register_slot_secret(minted_slot_, bearer.token.expose());
  co_return bearer;
}

Task<identity::TokenAccess> GatewayBearerSource::retained_session() {
  // Held while the session opens, so that concurrent callers do not open it twice. If opening
  // throws, `retained_` stays empty and the next call tries again.
  const auto turn = co_await opening_.lock();
  if (!retained_) {
    retained_ = co_await identity::open_retained_session(identity::resolved_paths(paths_));
  }
  co_return *retained_;
}

}  // namespace tavrin::sandbox
