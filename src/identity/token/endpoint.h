#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "identity/ca/provisioner.h"
#include "identity/error.h"
#include "identity/http/client.h"

// The calls to a provider's token and revocation endpoints. Failures are `IdentityError`s, and no
// request is ever repeated.
namespace tavrin::identity {

struct ExchangedTokens {
  Secret id_token;
  std::optional<Secret> refresh_token;
};

struct RefreshedTokens {
  Secret access_token;
  std::optional<Secret> refresh_token;  ///< Present when the provider has rotated it.
  std::optional<std::uint64_t> expires_in;
};

/// The whole exchange of a refresh: connecting, sending, the answer and its body.
inline constexpr std::chrono::seconds refresh_time_limit = 10s;

/// The bodies of the two successful replies. Both throw an `Error` that quotes none of it.
ExchangedTokens parse_token_response(std::string_view json);
RefreshedTokens parse_refresh_response(std::string_view json);

/// For a reply with a 4xx status.
IdentityError oauth_error_from_body(std::string_view body);

/// For a refresh that got no response after waiting so long by the wall clock.
IdentityError unanswered_refresh(const HttpError& error, Duration waited);

struct CodeGrant {
  const Secret& code;
  const Secret& code_verifier;
  std::string_view redirect_uri;
};

Task<ExchangedTokens> exchange_authorization_code(std::string endpoint, const OauthClient& client,
                                                  CodeGrant grant);

/// `Network` means that the token is unspent, `NetworkInDoubt` that it may be sent again, and
/// `NetworkInDoubtSuspended` that it must not be. Cancelling can lose the rotated token.
Task<RefreshedTokens> redeem_refresh_token(std::string endpoint, const OauthClient& client,
                                           const Secret& refresh_token);

Task<> revoke_refresh_token(std::string endpoint, const OauthClient& client,
                            const Secret& refresh_token);

}  // namespace tavrin::identity
