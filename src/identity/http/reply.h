#pragma once

#include <concepts>
#include <string_view>

#include "identity/error.h"
#include "identity/http/client.h"

// How the outcome of a request becomes a value or an `IdentityError`.
namespace tavrin::identity {

/// `send_request`, where no response is a `Network` error.
Task<HttpResponse> fetch(HttpRequest request);

/// Any status but 2xx is a `ServiceError` with an excerpt of the body.
void require_success(const HttpResponse& response);

/// Throws unless the body has arrived in full and within its cap.
std::string_view whole_body(const HttpResponse& response);

IdentityError malformed_reply(std::string_view label, std::string_view url, const Error& cause);

/// What `parse` makes of the whole body. `label` says what was expected, such as "JWKS".
auto decode_reply(const HttpResponse& response, std::string_view label,
                  std::invocable<std::string_view> auto parse) {
  try {
    return parse(whole_body(response));
  } catch (const Error& error) {
    throw malformed_reply(label, response.url, error);
  }
}

}  // namespace tavrin::identity
