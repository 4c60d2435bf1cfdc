/*
 * Fetches a provider's OIDC discovery document and turns it into checked metadata. The expected
 * issuer is derived from the document's own URL; the reply is then limited in size, parsed, and
 * compared with that issuer. Parsing alone checks only the shape of the document, so whoever calls
 * parse_oidc_metadata_json() directly must also call check_oidc_metadata() for the issuer and the
 * HTTPS rule. A missing or invalid gateway entry does not fail the whole document but is kept in
 * the metadata as an error.
 */
#include "identity/token/discovery.h"

#include "base/json.h"
#include "identity/http/reply.h"

namespace tavrin::identity {
namespace {

constexpr std::string_view discovery_suffix = "/.well-known/openid-configuration";
constexpr std::string_view gateway_key = "vorandel_ssh_gateway";
// Serves both as the limit given to fetch() and as the bound on the declared length, 65536 bytes.
constexpr std::size_t max_document_bytes = 64 * 1024;

// Returns its error instead of throwing, so the endpoints stay usable without a gateway and the
// failure surfaces only where the gateway is needed.
std::expected<ConnectTarget, IdentityError> gateway_connect_target(const JsonObject& document) {
  using enum GatewayClaimErrorKind;
  const Json* const value = document.find(gateway_key);
  if (!value) {
    return std::unexpected(IdentityError::connect_target(
        GatewayKeyAbsent, fmt::format("the OIDC discovery doc has no `{}`", gateway_key)));
  }
  try {
    return parse_connect_target(json_as<std::string>(*value));
  } catch (const Error& error) {
    return std::unexpected(IdentityError::connect_target(
        GatewayValueInvalid,
        fmt::format("`{}` in the OIDC discovery doc is invalid: {}", gateway_key, error)));
  }
}

void require_https(std::string_view member, std::string_view url) {
  // The match is case-sensitive, so a scheme in capitals is refused.
  if (url.starts_with("https://")) return;
  throw IdentityError::auth(AuthErrorKind::OidcMetadata,
                            fmt::format("OIDC metadata {} must use HTTPS, got: {}", member, url));
}

OidcMetadata read_document(const HttpResponse& response) {
  // Comes first, so that a failed request is reported as such and not as malformed metadata.
  require_success(response);
  // An absent length compares as less than any number, so a reply without Content-Length passes
  // here and is left to the limit given to fetch(). When the comparison holds, the length is
  // present and can be dereferenced below.
  if (response.declared_length > max_document_bytes) {
    throw IdentityError::config(
        fmt::format("OIDC discovery doc from {} Content-Length is {} bytes, exceeds the {}-byte "
                    "cap (PEM-bomb defense)",
                    response.url, *response.declared_length, max_document_bytes));
  }
  const std::string_view body = whole_body(response);
  try {
    return parse_oidc_metadata_json(body);
  } catch (const Error& error) {
    throw malformed_reply("OIDC metadata", response.url, error);
  }
}

}  // namespace

OidcMetadata parse_oidc_metadata_json(std::string_view json) {
  const Json value = parse_json(json, {"issuer", "authorization_endpoint", "token_endpoint",
                                       "jwks_uri", "scopes_supported", "revocation_endpoint"});
  if (!value.is_object()) throw_json_type_error(value, "struct OidcMetadata");
  const JsonObject document(value);
  // The list is not kept, but if present it must be an array of strings, or the document is
  // rejected.
  if (value.contains("scopes_supported")) {
    document.required<std::vector<std::string>>("scopes_supported");
  }
  return {.issuer = document.required<std::string>("issuer"),
          .authorization_endpoint = document.required<std::string>("authorization_endpoint"),
          .token_endpoint = document.required<std::string>("token_endpoint"),
          .jwks_uri = document.required<std::string>("jwks_uri"),
          .revocation_endpoint = document.optional<std::string>("revocation_endpoint"),
          .gateway = gateway_connect_target(document)};
}

void check_oidc_metadata(const OidcMetadata& metadata, std::string_view expected_issuer) {
  // Compared as plain strings, so a trailing slash on just one side is a mismatch.
  if (metadata.issuer != expected_issuer) {
    throw IdentityError::auth(AuthErrorKind::OidcMetadata,
                              fmt::format("OIDC metadata issuer mismatch: expected {}, got {}",
                                          expected_issuer, metadata.issuer));
  }
  // The endpoints are held to HTTPS only if the issuer itself uses it.
  if (!expected_issuer.starts_with("https://")) return;
  require_https("authorization_endpoint", metadata.authorization_endpoint);
  require_https("token_endpoint", metadata.token_endpoint);
  require_https("jwks_uri", metadata.jwks_uri);
  if (metadata.revocation_endpoint) {
    require_https("revocation_endpoint", *metadata.revocation_endpoint);
  }
}

// Takes the URL by value: the coroutine keeps its own copy, into which `issuer` points across the
// wait for the reply.
Task<OidcMetadata> discover_oidc_metadata(std::string configuration_endpoint) {
  std::string_view issuer = configuration_endpoint;
  if (!issuer.ends_with(discovery_suffix)) {
    throw IdentityError::config(fmt::format("configurationEndpoint must end in {}: {}",
                                            discovery_suffix, configuration_endpoint));
  }
  // What remains is the issuer, without a trailing slash, because the suffix begins with one.
  issuer.remove_suffix(discovery_suffix.size());
  OidcMetadata metadata = read_document(
      co_await fetch({.url = configuration_endpoint, .max_body_bytes = max_document_bytes}));
  check_oidc_metadata(metadata, issuer);
  co_return metadata;
}

}  // namespace tavrin::identity
