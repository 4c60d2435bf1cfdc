/*
 * Draws the random secrets of a sign-in and builds the URL that opens the provider's sign-in page.
 * The code verifier stays out of the URL: its SHA-256 goes in as the PKCE challenge, while state
 * and nonce are sent as they are.
 */
#include "identity/sign_in/authorization.h"

#include <vector>

#include "base/encoding.h"
#include "base/hash.h"
#include "identity/http/excerpt.h"
#include "identity/http/form.h"
#include "identity/http/url.h"
#include "logging/redaction.h"
#include "platform/random.h"

namespace tavrin::identity {
namespace {

/// It refuses the scope offline_access, and has parameters of its own instead.
constexpr std::string_view built_in_public_issuer = "https://accounts.google.com";

Secret random_b64url(std::size_t byte_count) {
  const Secret bytes(platform::random_bytes(byte_count));
  Secret text(encode_base64url(bytes.expose()));
  // Registered before the value is returned, so no caller can log it ahead of its redaction.
  logging::register_secret(text.expose());
  return text;
}

void check_endpoint(std::string_view endpoint) {
  if (!is_plain_web_url(endpoint)) {
    throw IdentityError::config(
        fmt::format("authorization_endpoint must be an http or https URL; got {}",
                    sanitize_bytes_excerpt(endpoint)));
  }
  // `authorization_url` appends its own `?`, so the endpoint must not bring one. The message can
  // show the endpoint unshortened, because the check above has ruled out control characters.
  if (endpoint.contains('?')) {
    throw IdentityError::config(
        fmt::format("authorization_endpoint must not contain a query string; got {}", endpoint));
  }
}

}  // namespace

AuthorizationSecrets AuthorizationSecrets::draw() {
  // Without padding, 32 bytes encode to 43 characters, the shortest verifier that PKCE allows.
  return {
      .code_verifier = random_b64url(32), .state = random_b64url(16), .nonce = random_b64url(16)};
}

std::string authorization_url(const AuthorizationRequest& request) {
  check_endpoint(request.provider.authorization_endpoint);
  // With `retain` set, this selects one of two ways to ask for a refresh token, never both. A
  // trailing slash on the issuer makes no difference.
  const bool by_parameters = is_same_issuer(request.provider.issuer, built_in_public_issuer);
  const std::string challenge = encode_base64url(sha256(request.secrets.code_verifier.expose()));
  std::vector<FormPair> query{
      {"client_id", request.client_id},
      {"redirect_uri", request.redirect_uri},
      {"response_type", "code"},
      {"scope", request.retain && !by_parameters ? "openid email offline_access" : "openid email"},
      {"state", request.secrets.state.expose()},
      {"nonce", request.secrets.nonce.expose()},
      {"code_challenge", challenge},
      {"code_challenge_method", "S256"},
  };
  if (request.retain && by_parameters) {
    query.insert(query.end(), {{"access_type", "offline"}, {"prompt", "consent"}});
  }
  return request.provider.authorization_endpoint + '?' + encode_form(query);
}

std::string short_handle(std::string_view value) {
  // Base32 carries five bits a character, so six characters keep 30 bits of the hash.
  return encode_base32(sha256(value)).substr(0, 6);
}

}  // namespace tavrin::identity
