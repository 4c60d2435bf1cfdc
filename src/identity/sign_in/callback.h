#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "identity/error.h"

// What the loopback listener makes of one request.
namespace tavrin::identity {

struct AuthorizationResponse {
  Secret code;
  Secret state;
};

/// What the provider has sent the browser back with: a code, or its refusal.
using Redirect = std::expected<AuthorizationResponse, IdentityError>;

struct CallbackAnswer {
  std::string response;              ///< The bytes to send.
  std::optional<Redirect> redirect;  ///< None for any other request.
};

/// `authority` is our own "127.0.0.1:<port>", which the request must name. None while the head is
/// incomplete. Never fails.
std::optional<CallbackAnswer> answer_callback(std::string_view request, std::string_view authority);

/// For a peer that has closed its side before the end of the head.
CallbackAnswer answer_unfinished_request();

}  // namespace tavrin::identity
