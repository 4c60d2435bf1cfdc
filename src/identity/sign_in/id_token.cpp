/*
 * Verifies an OpenID Connect ID token and returns its subject and email. The header is read first,
 * solely to learn the algorithm and the `kid` that selects a key. The signature is then checked
 * over the text as received, and only after that is the payload decoded and compared with what the
 * sign-in expects. This order must stay, since a claim means nothing until the signature holds.
 */
#include "identity/sign_in/id_token.h"

#include <algorithm>
#include <utility>

#include "base/encoding.h"
#include "base/json.h"
#include "identity/error.h"
#include "identity/http/excerpt.h"
#include "identity/sign_in/signature.h"

namespace tavrin::identity {
namespace {

using enum AuthErrorKind;

// Allows for clocks that differ: a token that expired 60 seconds ago still passes, one that
// expired 61 seconds ago does not.
constexpr std::chrono::seconds expiry_leeway = 60s;

/// A token in the compact form, its parts still encoded.
struct Jws {
  std::string algorithm;
  std::optional<std::string> kid;
  // Header and payload with the dot between them, still encoded, because the signature covers
  // exactly these bytes. The three views point into the token's text, so a `Jws` must not outlive
  // it.
  std::string_view signed_text;
  std::string_view payload;
  std::string_view signature;
};

struct RawClaims {
  std::string iss;
  std::vector<std::string> aud;
  std::string sub;
  std::string email;
  std::optional<bool> email_verified;
  Secret nonce;
  std::optional<std::string> azp;
  std::uint64_t exp;
};

void require(bool holds, AuthErrorKind kind, std::string_view detail = {}) {
  if (!holds) throw IdentityError::auth(kind, detail);
}

std::string decode_part(std::string_view part) {
  auto bytes = decode_base64url(part);
  if (!bytes) throw Error("invalid base64url");
  return std::move(*bytes);
}

std::pair<std::string_view, std::string_view> split_at_last_dot(std::string_view text) {
  // Works from the end: `h.p.s` gives `h.p` and `s`, and a second call on `h.p` gives `h` and `p`.
  // With a fourth part, a dot would remain in the header, and that is not a base64url character.
  const std::size_t dot = text.rfind('.');
  if (dot == text.npos) throw Error("expected three parts");
  return {text.substr(0, dot), text.substr(dot + 1)};
}

bool is_symmetric(std::string_view algorithm) {
  return algorithm == "HS256" || algorithm == "HS384" || algorithm == "HS512";
}

Jws read_jws(std::string_view token) try {
  const auto [signed_text, signature] = split_at_last_dot(token);
  const auto [header, payload] = split_at_last_dot(signed_text);
  const Json document = parse_json(decode_part(header), {"alg", "kid"});
  const JsonObject fields(document);
  const auto algorithm = fields.required<std::string>("alg");
  // Symmetric names are let through so that `select_jwk` can refuse them with a reason of their
  // own instead of calling them unknown.
  if (!find_jws_algorithm(algorithm) && !is_symmetric(algorithm)) {
    throw Error(fmt::format("unknown algorithm `{}`",
                            sanitize_bytes_excerpt(algorithm, code_excerpt_bytes)));
  }
  return {algorithm, fields.optional<std::string>("kid"), signed_text, payload, signature};
} catch (const Error& error) {
  throw IdentityError::auth(JwksKeySelection, fmt::format("malformed id_token header: {}", error));
}

VerificationKey select_jwk(const Jws& token, const JwkSet& keys) {
  // With a symmetric algorithm the verifying key can also sign, so a published key would prove
  // nothing about the issuer.
  require(!is_symmetric(token.algorithm), JwksKeySelection,
          fmt::format("id_token signing algorithm {} is not in the asymmetric-only allow-list",
                      token.algorithm));
  // Must precede the `*token.kid` below. A token without a `kid` is refused rather than tried
  // against each key.
  require(token.kid.has_value(), JwksKeySelection,
          "id_token header missing 'kid'; cannot select JWKS key");
  // If several keys share the `kid`, the first one is used.
  const auto jwk = std::ranges::find(keys, token.kid, &Jwk::kid);
  const std::string kid = sanitize_bytes_excerpt(*token.kid);
  require(jwk != keys.end(), JwksKeySelection, fmt::format("no JWK with kid={} in IdP JWKS", kid));
  try {
    return VerificationKey(*jwk);
  } catch (const Error& error) {
    throw IdentityError::auth(
        JwksKeySelection,
        fmt::format("failed to build VerificationKey from JWK kid={}: {}", kid, error));
  }
}

std::vector<std::string> read_audience(const Json& value) try {
  // A JWT may give `aud` as one string or as an array; a single string becomes a list of one, so
  // `check_claims` handles one shape.
  if (value.is_string()) return {json_as<std::string>(value)};
  return json_as<std::vector<std::string>>(value);
} catch (const Error&) {
  throw Error("invalid Audience, expected a string or an array of strings");
}

RawClaims read_claims(std::string_view json) {
  const Json document = parse_json(json, {"iss", "aud", "sub", "email", "email_verified", "nonce",
                                          "azp", "hd", "exp", "iat", "auth_time"});
  const JsonObject claims(document);
  // Nothing depends on these three, but they must be well-formed.
  claims.required<std::uint64_t>("iat");
  claims.optional<std::uint64_t>("auth_time");
  claims.optional<std::string>("hd");
  // A missing nonce becomes an empty text, while a missing `email_verified` or `azp` stays none,
  // which leaves it to `check_claims` to decide what absence means.
  return {.iss = claims.required<std::string>("iss"),
          .aud = read_audience(claims.required<Json>("aud")),
          .sub = claims.required<std::string>("sub"),
          .email = claims.required<std::string>("email"),
          .email_verified = claims.optional<bool>("email_verified"),
          .nonce = Secret(claims.optional<std::string>("nonce").value_or("")),
          .azp = claims.optional<std::string>("azp"),
          .exp = claims.required<std::uint64_t>("exp")};
}

RawClaims read_signed_claims(const Jws& token, const VerificationKey& key) {
  try {
    // Never null here: `read_jws` passes only names that this lookup knows or symmetric ones, and
    // `select_jwk` has refused the symmetric ones.
    const JwsAlgorithm& algorithm = *find_jws_algorithm(token.algorithm);
    // A false result leaves the `try` and ends as a signature mismatch. Bad base64 or malformed
    // claims throw instead, and are reported under the kind `Other`.
    if (key.verify(algorithm, token.signed_text, decode_part(token.signature))) {
      return read_claims(decode_part(token.payload));
    }
  } catch (const Error& error) {
    throw IdentityError::auth(Other, fmt::format("id_token verification failed: {}", error));
  }
  throw IdentityError::auth(IdTokenInvalid, "signature mismatch");
}

void check_claims(const RawClaims& claims, const IdTokenExpectations& expected) {
  const auto oldest_expiry = (expected.now - expiry_leeway).time_since_epoch() / 1s;
  // `exp` is unsigned and the limit is signed. A plain `>=` could turn a negative limit into a
  // huge number; this compares the true values.
  require(std::cmp_greater_equal(claims.exp, oldest_expiry), IdTokenInvalid, "token expired");
  require(claims.iss == expected.issuer, IdTokenInvalid, "issuer mismatch");
  // One match among several audiences is enough, but an `azp`, if present, must name this client
  // too.
  require(std::ranges::count(claims.aud, expected.client_id) > 0, IdTokenInvalid,
          "audience mismatch");
  require(!claims.azp || *claims.azp == expected.client_id, IdTokenInvalid,
          "authorized party (azp) mismatch");
  require(claims.nonce == expected.nonce, NonceMismatch);
  // Only an explicit false is refused; a provider that leaves the claim out passes.
  require(claims.email_verified.value_or(true), EmailNotVerified);
  require(!claims.email.contains('+'), EmailSubAddressing);
}

}  // namespace

VerifiedClaims verify_id_token(std::string_view id_token, const JwkSet& keys,
                               const IdTokenExpectations& expected) {
  const Jws token = read_jws(id_token);
  const RawClaims claims = read_signed_claims(token, select_jwk(token, keys));
  check_claims(claims, expected);
  return {.subject = claims.sub, .email = claims.email};
}

}  // namespace tavrin::identity
