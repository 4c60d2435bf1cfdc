/*
 * Downloads a provider's key set and turns its JSON into `Jwk` records, leaving the key material
 * encoded and unjudged; `fetch_jwks` has the reply checked for success before `parse_jwks` sees
 * its body.
 */
#include "identity/sign_in/jwks.h"

#include "base/json.h"
#include "identity/http/reply.h"

namespace tavrin::identity {
namespace {

Jwk read_jwk(const JsonObject& key) {
  const auto text = [&](std::string_view name) {
    const Json* const member = key.find(name);
    // A member of another type reads as absent: `"n": 5` gives an empty `n`, not an error for the
    // whole set.
    return member && member->is_string() ? member->get<std::string>() : "";
  };
  return {.kid = key.optional<std::string>("kid"),
          .kty = text("kty"),
          .crv = text("crv"),
          .n = text("n"),
          .e = text("e"),
          .x = text("x"),
          .y = text("y")};
}

}  // namespace

JwkSet parse_jwks(std::string_view json) {
  const Json document = parse_json(json, {"keys"});
  JwkSet keys;
  for (const Json& key : JsonObject(document).required<std::vector<Json>>("keys")) {
    keys.push_back(read_jwk(JsonObject(key)));
  }
  return keys;
}

Task<JwkSet> fetch_jwks(std::string jwks_uri) {
  const HttpResponse response = co_await fetch({.url = jwks_uri});
  require_success(response);
  co_return decode_reply(response, "JWKS", parse_jwks);
}

}  // namespace tavrin::identity
