/*
 * Builds an `IdentityError` for each kind of failure, putting a fixed prefix before the text
 * given. Plain kinds carry only that message. For auth, token store and token access errors a
 * `describe` overload words the finer kind, and its text is used twice: after the prefix as the
 * whole message, and alone as the nested cause. The factories neither shorten nor clean what they
 * are given.
 */
#include "identity/error.h"

namespace tavrin::identity {
namespace {

using Kind = IdentityErrorKind;

// `detail` shows up for a rejection by the IdP, for an invalid token and for the kinds under
// `default`. The mismatch and email kinds have a fixed text and drop it.
std::string describe(AuthErrorKind kind, std::string_view detail) {
  using enum AuthErrorKind;
  switch (kind) {
    case IdpRejection: return fmt::format("IdP rejected sign-in: {}", detail);
    case StateMismatch: return "OAuth callback state mismatch (CSRF defense triggered); aborting";
    case NonceMismatch:
      return "id_token: nonce mismatch (sign-in callback may be from a different session)";
    case EmailNotVerified:
      return "id_token: email_verified is false (IdP did not verify email ownership)";
    case EmailSubAddressing: return "id_token: email contains '+' (sub-addressing rejected)";
    case IdTokenInvalid: return fmt::format("id_token: {}", detail);
    // These kinds arrive with their text already worded, as `server_rejection` does with "403:
    // denied". A new enumerator without a case lands here too, and its message then ends after the
    // prefix if no detail is given.
    default: return std::string(detail);
  }
}

std::string describe(TokenStoreErrorKind kind, std::string_view detail) {
  using enum TokenStoreErrorKind;
  if (kind == NoBackend) return "no OS keystore backend available";
  if (kind == Locked) return "OS keystore is locked or access was denied";
  // Reached for `Io` by elimination, so an enumerator added later would read as an I/O error until
  // it gets a line of its own.
  return fmt::format("keystore I/O error: {}", detail);
}

std::string describe(TokenAccessErrorKind kind) {
  using enum TokenAccessErrorKind;
  if (kind == NoRetained) return "no retained session (sign in with token retention enabled)";
  if (kind == NotAuthenticated) return "retained session expired or revoked; sign in again";
  // What is left is `ClientMismatch`; a further enumerator would need its own line above.
  return "retained session belongs to a different OAuth client; reopen the session";
}

}  // namespace

// The prefix "token store: " and the cause "no OS keystore backend available" give "token store:
// no OS keystore backend available" as the message, while the nested `Error` holds the cause
// without the prefix.
IdentityError::IdentityError(Kind kind, std::string_view prefix, AnyFinerKind finer_kind,
                             const std::string& cause)
    : ErrorOf(kind, fmt::format("{}{}", prefix, cause), Error(cause)), finer_kind_(finer_kind) {}

IdentityError IdentityError::config(std::string_view text) {
  return {Kind::Config, fmt::format("config error: {}", text)};
}

IdentityError IdentityError::foreign_key_at_managed_path(const Path& path) {
  return {Kind::ForeignKeyAtManagedPath,
          fmt::format("{} was not created by Vorandel. Move or delete it yourself, then sign in "
                      "again.",
                      path)};
}

IdentityError IdentityError::network(std::string_view text) {
  return {Kind::Network, fmt::format("network error: {}", text)};
}

// Kept apart from `network` because a request that was delivered may already have had its effect,
// so repeating it is not the same as a first try.
IdentityError IdentityError::network_in_doubt(std::string_view text) {
  return {Kind::NetworkInDoubt,
          fmt::format("network error (request may have been delivered): {}", text)};
}

IdentityError IdentityError::network_in_doubt_suspended(std::string_view text) {
  return {Kind::NetworkInDoubtSuspended,
          fmt::format("network error (request may have been delivered, and this process was "
                      "suspended before it could be retried): {}",
                      text)};
}

IdentityError IdentityError::io(std::string_view text) {
  return {Kind::Io, fmt::format("io error: {}", text)};
}

IdentityError IdentityError::timeout(std::string_view url, Duration elapsed) {
  return {Kind::Timeout,
          fmt::format("timeout reaching {} after {}", url, format_short_duration(elapsed))};
}

IdentityError IdentityError::service_error(std::uint16_t status, std::string_view body) {
  return {Kind::ServiceError, fmt::format("identity service returned {}: {}", status, body)};
}

IdentityError IdentityError::internal(std::string_view text) {
  return {Kind::Internal, fmt::format("internal error: {}", text)};
}

IdentityError IdentityError::user_cancelled() {
  return {Kind::UserCancelled, "operation cancelled"};
}

// The three factories below go through here, so the prefix and the finer kind are set in one
// place.
IdentityError IdentityError::auth(AuthErrorKind kind, std::string_view detail) {
  return {Kind::Auth, "auth error: ", kind, describe(kind, detail)};
}

// "access_denied" with the description "no consent" reads "auth error: IdP rejected sign-in:
// access_denied (no consent)". Without a description the brackets go as well.
IdentityError IdentityError::idp_rejection(std::string_view error,
                                           const std::optional<std::string>& description) {
  return auth(AuthErrorKind::IdpRejection,
              description ? fmt::format("{} ({})", error, *description) : std::string(error));
}

IdentityError IdentityError::server_rejection(std::uint16_t status, std::string_view message) {
  return auth(AuthErrorKind::ServerRejection, fmt::format("{}: {}", status, message));
}

IdentityError IdentityError::oauth_token_error(std::string_view error,
                                               const std::optional<std::string>& description) {
  IdentityError result =
      auth(AuthErrorKind::OauthTokenError,
           description ? fmt::format("{}: {}", error, *description) : std::string(error));
  // Kept beside the message so that a caller can compare the code exactly instead of searching the
  // text, where a description may follow it. No other factory sets it.
  result.oauth_code_ = error;
  return result;
}

IdentityError IdentityError::token_store(TokenStoreErrorKind kind, std::string_view detail) {
  return {Kind::TokenStore, "token store: ", kind, describe(kind, detail)};
}

IdentityError IdentityError::token_access(TokenAccessErrorKind kind) {
  return {Kind::TokenAccess, "token access: ", kind, describe(kind)};
}

// With an empty prefix, the message and its cause are the same text.
IdentityError IdentityError::connect_target(GatewayClaimErrorKind kind, std::string_view text) {
  return {Kind::ConnectTarget, "", kind, std::string(text)};
}

// For example, `acquire_lock` passes "opening lock file", which comes out as "io error: opening
// lock file <path>: <error>".
IdentityError io_error_with_context(std::string_view context, const Path& path,
                                    const Error& error) {
  return IdentityError::io(fmt::format("{} {}: {}", context, path, error));
}

}  // namespace tavrin::identity
