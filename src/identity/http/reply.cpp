/*
 * Maps the outcome of a request to `IdentityError` in separate steps, so a caller can look at the
 * status itself between `fetch` and reading the body.
 */
#include "identity/http/reply.h"

#include "identity/http/excerpt.h"

namespace tavrin::identity {

Task<HttpResponse> fetch(HttpRequest request) {
  try {
    co_return co_await send_request(std::move(request));
  } catch (const HttpError& error) {
    // The `HttpErrorKind` is lost here; a caller that must know whether the request may have been
    // sent needs `send_request`.
    throw IdentityError::network(error.message());
  }
}

void require_success(const HttpResponse& response) {
  if (response.is_success()) return;
  throw IdentityError::service_error(response.status, sanitize_excerpt(response.body.expose()));
}

std::string_view whole_body(const HttpResponse& response) {
  const std::string_view body = response.body.expose();
  // Over the cap, the body holds exactly as many bytes as the cap allows, so its size is the
  // number to report.
  if (response.over_cap) {
    throw IdentityError::config(
        fmt::format("body exceeds {}-byte cap (PEM-bomb defense)", body.size()));
  }
  if (response.read_failure)
    throw IdentityError::network("reading body: " + *response.read_failure);
  return body;
}

IdentityError malformed_reply(std::string_view label, std::string_view url, const Error& cause) {
  // The excerpt covers the finished text, so a long URL or cause counts towards the limit too.
  return IdentityError::service_error(
      200, sanitize_excerpt(fmt::format("malformed {} from {}: {}", label, url, cause)));
}

}  // namespace tavrin::identity
