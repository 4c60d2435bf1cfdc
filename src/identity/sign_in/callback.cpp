/*
 * Turns the bytes of one HTTP request into a response and, when the provider has sent the browser
 * back, a redirect result. The head is parsed, then host, method and path are checked, then the
 * query is read; the first check that fails decides the answer. A redirect results from a query
 * with an error, or with one code and one state; other requests get a refusal without one. The
 * state is handed on as received, not compared here.
 */
#include "identity/sign_in/callback.h"

#include <algorithm>

#include "base/scope.h"
#include "base/text.h"
#include "identity/http/excerpt.h"
#include "identity/http/form.h"
#include "identity/http/request_head.h"
#include "identity/sign_in/pages.h"

namespace tavrin::identity {
namespace {

struct CallbackParams {
  std::optional<Secret> code;
  std::optional<Secret> state;
  std::optional<std::string> error;
  std::optional<std::string> error_description;
  // The refusal text for a repeated `code` or `state`; none if neither repeats.
  std::optional<std::string> duplicate;
};

CallbackParams parse_callback_query(std::string_view query) {
  CallbackParams params;
  auto pairs = decode_form(query);
  // The decoded pairs are plain strings. A repeated code or state is never moved into a `Secret`,
  // so it has to be wiped here, also when something below throws.
  const ScopeExit wipe_copies([&] {
    for (auto& pair : pairs) wipe(pair.second);
  });
  for (auto& [name, value] : pairs) {
    if (name == "code" || name == "state") {
      auto& slot = name == "code" ? params.code : params.state;
      // The first value keeps the slot. This test must precede the `emplace`, or every code and
      // state would count as its own duplicate.
      if (slot) params.duplicate = fmt::format("duplicate {} parameter", name);
      if (!slot) slot.emplace(std::move(value));
    } else if (name == "error") {
      params.error = sanitize_excerpt(value, code_excerpt_bytes);
    } else if (name == "error_description") {
      params.error_description = sanitize_excerpt(value);
    }
  }
  return params;
}

std::string http_response(std::string_view status, std::string_view type, std::string_view body) {
  return fmt::format(
      "HTTP/1.1 {}\r\nContent-Type: {}; charset=utf-8\r\nCache-Control: no-store\r\n"
      "Content-Length: {}\r\nConnection: close\r\n\r\n{}",
      status, type, body.size(), body);
}

CallbackAnswer refusal(int code, std::string_view text) {
  const std::string status = fmt::format("{} {}", code, text);
  return {.response = http_response(status, "text/plain", status + '\n')};
}

CallbackAnswer answer_query(CallbackParams params) {
  // Comes before the test for a code: a provider that refuses sends none, and `missing code` would
  // hide its reason.
  if (params.error) {
    return {http_response("400 Bad Request", "text/html", failure_page()),
            std::unexpected(IdentityError::idp_rejection(*params.error, params.error_description))};
  }
  if (params.duplicate) return refusal(400, *params.duplicate);
  if (!params.code || params.code->empty()) return refusal(400, "missing code");
  if (!params.state || params.state->empty()) return refusal(400, "missing state");
  return {http_response("200 OK", "text/html", success_page()),
          AuthorizationResponse{std::move(*params.code), std::move(*params.state)}};
}

CallbackAnswer answer_head(const RequestHead& head, std::string_view authority) {
  if (!head.host || !is_valid_utf8(*head.host)) return refusal(400, "Bad Request");
  if (head.method != "GET") return refusal(405, "Method Not Allowed");
  const std::string_view path = head.target.substr(0, head.target.find('?'));
  if (path != "/") return refusal(404, "Not Found");
  if (*head.host != authority) return refusal(400, "Bad Host");
  // For `/?code=a` the path has length 1 and the query starts at 2. For a bare `/`, 2 would lie
  // past the end and make `substr` throw, so the minimum gives 1 and an empty query.
  return answer_query(
      parse_callback_query(head.target.substr(std::min(path.size() + 1, head.target.size()))));
}

}  // namespace

std::optional<CallbackAnswer> answer_callback(std::string_view request,
                                              std::string_view authority) {
  try {
    const auto head = parse_request_head(request);
    if (!head) return std::nullopt;
    return answer_head(*head, authority);
  } catch (const Error&) {
    return refusal(400, "Bad Request");
  }
}

CallbackAnswer answer_unfinished_request() { return refusal(400, "Bad Request"); }

}  // namespace tavrin::identity
