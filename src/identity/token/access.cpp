/*
 * Redeems the retained refresh token for access tokens and caches the latest one. Both public
 * methods run obtain(), which waits for its turn within the process, tries the cache if allowed,
 * then takes the refresh lock shared with other processes and loads the token. The redeem itself
 * runs in a shield that owns the turn, the lock and the token, so a cancelled caller releases none
 * of them early. A rotated refresh token is stored before the access token is cached and returned.
 */
#include "identity/token/access.h"

#include <algorithm>
#include <array>

#include "async/mutex.h"
#include "async/shield.h"
#include "identity/http/url.h"
#include "identity/log.h"
#include "identity/token/endpoint.h"
#include "identity/token/store.h"
#include "logging/redaction.h"

namespace tavrin::identity {

// Shared by all copies of a TokenAccess and by their running tasks. The cache is read and written
// only by the holder of the mutex; the session is set once in the constructor.
struct TokenAccess::State {
  SessionClient session;
  async::Mutex mutex;
  std::optional<AccessToken> cache;
};

namespace {

using SharedState = std::shared_ptr<TokenAccess::State>;
using enum TokenAccessErrorKind;

// A cached token with 61 seconds left is still handed out, one with exactly 60 is replaced.
constexpr Duration least_useful_lifetime = 60s;
// Assumed when the provider's reply gives no expires_in.
constexpr std::uint64_t default_lifetime_seconds = 300;
constexpr int store_attempts = 3;
constexpr Duration store_retry_pause = 200ms;
/// A redeem that has been sent runs on for its own limit, and then for the tries to store a token
/// that the provider rotated.
constexpr Duration redeem_time_limit = refresh_time_limit + store_attempts * keyring_time_limit +
                                       (store_attempts - 1) * store_retry_pause;
constexpr std::string_view step = "token_refresh";

// Only these codes empty the slot. After another error the refresh token stays for a later try.
constexpr std::array dead_token_codes{"invalid_grant", "invalid_refresh_token", "token_inactive"};

/// These say that the request or the provider is at fault, not the session.
constexpr std::array transient_codes{
    "server_error",        "invalid_scope",          "invalid_client",         "invalid_request",
    "unauthorized_client", "unsupported_grant_type", "temporarily_unavailable"};

/// All that a redeem holds, in the order in which it is taken.
struct Redeem {
  // Members are destroyed in reverse order: the file lock goes before the turn, so the next caller
  // in this process does not find it still held by this redeem, and the state outlives the guard
  // of its mutex.
  SharedState state;
  async::Mutex::Guard turn;
  platform::FileLock lock;
  StoredToken stored;
};

Task<StoredToken> load_own_token(const SessionClient& session) {
  auto stored = co_await load_token();
  if (!stored) throw IdentityError::token_access(NoRetained);
  // A stored token that names no client is taken as this session's own, but its issuer must match
  // all the same.
  if (stored->client_id.value_or(session.client.id) != session.client.id ||
      !is_same_issuer(stored->issuer, session.issuer)) {
    throw IdentityError::token_access(ClientMismatch);
  }
  co_return std::move(*stored);
}

// Empties the slot so that later redeems stop at NoRetained without asking the provider. Needs the
// refresh lock, which the Redeem of the caller holds.
Task<> forget_dead_token(const StoredToken& stored, std::string rejection) {
  try {
    co_await delete_token();
  } catch (const IdentityError&) {
    // The next redeem is rejected as well, and tries again.
  }
  token_access_log.warn(
      fmt::format("refresh token rejected ({}); local slot wiped, re-auth required", rejection),
      {{"step", step}, {"issuer", stored.issuer}, {"subject", stored.subject}});
}

Task<RefreshedTokens> request_tokens(const SessionClient& session, const StoredToken& stored) {
  // Carries the message out of the handler, as C++ allows no co_await inside a catch block and the
  // slot is emptied with one.
  std::string rejection;
  try {
    co_return co_await redeem_refresh_token(session.token_endpoint, session.client,
                                            stored.refresh_token);
  } catch (const IdentityError& error) {
    if (std::ranges::count(dead_token_codes, error.oauth_code()) == 0) throw;
    rejection = error.message();
  }
  co_await forget_dead_token(stored, rejection);
  throw IdentityError::token_access(NotAuthenticated);
}

/// The newest refresh token stays on the log's redaction list until it is rotated in turn.
void hide_from_log(const Secret& rotated) {
  static logging::SecretSlot newest;
  logging::register_slot_secret(newest, rotated.expose());
}

// Tries three times with two pauses between, 400 ms in all, and rethrows the last error. The pause
// stands after the handler because it has to be awaited.
Task<> persist_rotated(const StoredToken& rotated) {
  for (int attempt = 1;; ++attempt) {
    try {
      co_await save_token(rotated);
      if (attempt > 1) {
        token_access_log.info("rotated refresh token persisted on retry",
                              {{"step", step}, {"attempt", attempt}});
      }
      co_return;
    } catch (const IdentityError& error) {
      if (attempt == store_attempts) {
        token_access_log.error(
            "the rotated refresh token could not be stored; the previous one is already spent, so "
            "the retained session is unrecoverable and an interactive sign-in is required",
            {{"step", step}, {"attempts", attempt}, {"error", error}});
        throw;
      }
      token_access_log.warn("could not persist the rotated refresh token; retrying",
                            {{"step", step}, {"attempt", attempt}, {"error", error}});
    }
    co_await async::sleep(store_retry_pause);
  }
}

Task<AccessToken> refresh_under_lock(Redeem redeem) {
  StoredToken& stored = redeem.stored;
  // Taken before a rotated token replaces the redeemed one, whose length the log reports.
  const std::size_t redeemed_length = stored.refresh_token.expose().size();
  // Stands before the request, so that a throw here leaves the refresh token unspent.
  check_room_to_rotate(stored);
  RefreshedTokens reply = co_await request_tokens(redeem.state->session, stored);
  const bool rotated = reply.refresh_token.has_value();
  if (rotated) {
    stored.refresh_token = std::move(*reply.refresh_token);
    hide_from_log(stored.refresh_token);
    // If the store fails for good, this throws: nothing is cached and the caller gets no access
    // token.
    co_await persist_rotated(stored);
  }
  const std::uint64_t seconds = reply.expires_in.value_or(default_lifetime_seconds);
  token_access_log.debug(
      fmt::format("access token refreshed from the retained session; refresh token {}",
                  rotated ? "rotated" : "reused"),
      {{"step", step},
       {"issuer", stored.issuer},
       {"subject", stored.subject},
       {"rotated", rotated},
       {"expires_in_secs", seconds},
       {"access_token_len", reply.access_token.expose().size()},
       {"refresh_token_len", redeemed_length}});
  // Without expires_in the token expires 300 seconds from now, so the cache serves it for about
  // 240 seconds, until the last 60 begin.
  const auto lifetime = std::chrono::floor<std::chrono::seconds>(clamped_seconds(seconds));
  redeem.state->cache = {.token = std::move(reply.access_token),
                         .expires_at = wall_now() + lifetime};
  co_return redeem.state->cache->clone();
}

// Bypass skips only the look into the cache; the new token is cached either way.
enum class Cache { Use, Bypass };

// Takes the state by value, so that the task keeps it alive after the TokenAccess is gone.
Task<AccessToken> obtain(SharedState state, Cache cache) {
  // Callers queue here, so one that waited through another's redeem finds the fresh token in the
  // cache and sends no request.
  auto turn = co_await state->mutex.lock();
  if (cache == Cache::Use && state->cache &&
      state->cache->expires_at > wall_now() + least_useful_lifetime) {
    co_return state->cache->clone();
  }
  auto lock = co_await acquire_refresh_lock();
  // Read only once the lock is held, since another process may have rotated the token while this
  // one waited.
  StoredToken stored = co_await load_own_token(state->session);
  co_return co_await async::shield(
      {"the refreshed sign-in is stored", redeem_time_limit},
      refresh_under_lock({state, std::move(turn), std::move(lock), std::move(stored)}));
}

}  // namespace

TokenAccess::TokenAccess(SessionClient session) : state_(std::make_shared<State>()) {
  state_->session = std::move(session);
}

Task<AccessToken> TokenAccess::access_token() const { return obtain(state_, Cache::Use); }

Task<AccessToken> TokenAccess::refresh_access_token() const {
  return obtain(state_, Cache::Bypass);
}

// A dead refresh token arrives here as NotAuthenticated, not as its OAuth code, and is final like
// the other token access errors. An OAuth code that is not listed as transient counts as final
// too; errors of other kinds count as transient.
bool is_transient(const IdentityError& redeem_error) {
  if (redeem_error.is(AuthErrorKind::OauthTokenError)) {
    return std::ranges::count(transient_codes, redeem_error.oauth_code()) > 0;
  }
  return redeem_error.kind() != IdentityErrorKind::TokenAccess;
}

}  // namespace tavrin::identity
