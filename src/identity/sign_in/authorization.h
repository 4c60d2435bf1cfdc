#pragma once

#include <string>
#include <string_view>

#include "base/secret.h"
#include "identity/token/discovery.h"

namespace tavrin::identity {

/// The random values that tie the browser's answer, the code and the ID token to one sign-in.
struct AuthorizationSecrets {
  Secret code_verifier;
  Secret state;
  Secret nonce;

  /// Also puts them on the log's redaction list.
  static AuthorizationSecrets draw();
};

struct AuthorizationRequest {
  const OidcMetadata& provider;
  std::string_view client_id;
  std::string_view redirect_uri;
  const AuthorizationSecrets& secrets;
  bool retain;  ///< Ask for a refresh token.
};

/// Throws an `IdentityError` for an endpoint that is not fit to be opened.
std::string authorization_url(const AuthorizationRequest& request);

/// Six characters that stand for a client id in the log.
std::string short_handle(std::string_view value);

}  // namespace tavrin::identity
