/*
 * Keeps the token slot in the OS keystore in step with the identity that signed in. The sign-in
 * calls `probe_keystore` before the browser opens, `retain_session` once the claims are verified,
 * and `revoke_superseded` if that returned another identity's token. The slot is read before it is
 * written, under the refresh lock, because the write would lose the token that is still to be
 * revoked.
 */
#include "identity/sign_in/retention.h"

#include "async/shield.h"
#include "identity/error.h"
#include "identity/log.h"
#include "identity/token/revocation.h"

namespace tavrin::identity {
namespace {

/// A record that cannot be read counts as none.
Task<std::optional<StoredToken>> load_token_of_another(const StoredToken& session) {
  try {
    auto stored = co_await load_token();
    // The same identity's token is not returned, since it is being renewed and not superseded.
    if (stored && !stored_token_matches(*stored, session.issuer, session.subject)) co_return stored;
  } catch (const IdentityError&) {
  }
  co_return std::nullopt;
}

// `lock` is not used in the body, but as a parameter it lives as long as the coroutine and so
// covers both the read and the write.
Task<std::optional<StoredToken>> store_under_lock([[maybe_unused]] platform::FileLock lock,
                                                  StoredToken session) {
  const logging::Fields step{{"step", "token_persist"}};
  auto superseded = co_await load_token_of_another(session);
  if (session.refresh_token.empty()) {
    sign_in_log.warn(
        "retain requested but the IdP returned no refresh_token (offline_access may not be "
        "granted)",
        step);
    // Only another identity's token is deleted. If the slot could not be read, `superseded` is
    // empty and the slot stays as it is.
    if (superseded) co_await delete_token();
  } else {
    co_await save_token(session);
    sign_in_log.info("persisted refresh token to OS keystore", step);
  }
  co_return superseded;
}

}  // namespace

Task<> probe_keystore() {
  const logging::Fields step{{"step", "token_store_preflight"}};
  sign_in_log.info("retained sign-in: checking OS keystore availability", step);
  try {
    co_await load_token();
  } catch (const IdentityError& error) {
    // These two would stand in the way of the later save as well. Other failures pass, as the save
    // does not need the old record.
    if (error.is(TokenStoreErrorKind::NoBackend) || error.is(TokenStoreErrorKind::Locked)) throw;
    sign_in_log.warn(
        fmt::format("keystore probe failed; continuing (the token persist overwrites the slot): {}",
                    error),
        step);
  }
}

Task<std::optional<StoredToken>> retain_session(StoredToken session) {
  auto lock = co_await acquire_refresh_lock();
  // It reads the slot's token, and then writes the new one.
  co_return co_await async::shield({"the new sign-in is stored", 2 * keyring_time_limit},
                                   store_under_lock(std::move(lock), std::move(session)));
}

Task<> revoke_superseded(std::shared_ptr<const std::vector<OidcProvisioner>> provisioners,
                         StoredToken superseded, std::optional<std::string> preferred_name) {
  const logging::Field step{"step", "identity_change_gc"};
  const auto [outcome, detail] =
      co_await revoke_stored_token(*provisioners, superseded, std::move(preferred_name));
  switch (outcome) {
    case Revocation::Revoked:
      co_return sign_out_log.info("revoked the superseded identity's refresh token", {step});
    case Revocation::NoEndpoint:
      co_return sign_out_log.info(
          "superseded identity's IdP exposes no revocation endpoint; not revoked", {step});
    case Revocation::NotAttempted:
      co_return sign_out_log.warn("superseded identity's refresh token not revoked",
                                  {{"reason", detail}, step});
    case Revocation::Failed:
      co_return sign_out_log.warn("could not revoke the superseded identity's refresh token",
                                  {{"error", detail}, step});
  }
}

}  // namespace tavrin::identity
