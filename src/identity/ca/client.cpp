/*
 * Talks to the certificate authority: it lists provisioners, fetches the host CA keys and has a
 * user's SSH key signed. Requests go out through `call`, with the address and the trusted roots of
 * the `CaClient`, and a successful reply is parsed through `read_reply`. Signing handles client
 * errors itself first, to pass on the authority's own explanation.
 */
#include "identity/ca/client.h"

#include <algorithm>
#include <array>

#include "base/encoding.h"
#include "identity/ca/x509.h"
#include "identity/http/excerpt.h"
#include "identity/http/form.h"
#include "identity/http/reply.h"
#include "identity/http/url.h"
#include "identity/secret_record.h"
#include "logging/redaction.h"

namespace tavrin::identity {
namespace {

// Ends the paging even if a server keeps sending cursors.
constexpr int max_provisioner_pages = 50;

// `path` has to begin with "/", because `service_url` ends without one.
Task<HttpResponse> call(const CaClient& ca, std::string_view path,
                        std::optional<HttpPost> post = std::nullopt) {
  return fetch(
      {.url = ca.service_url + std::string(path), .post = std::move(post), .roots = ca.roots});
}

auto read_reply(const HttpResponse& response, auto parse) {
  require_success(response);
  // Checked before parsing, as a body that broke off would otherwise be reported as bad JSON.
  if (response.read_failure) {
    throw IdentityError::service_error(
        response.status,
        fmt::format("reading response body from {}: {}", response.url, *response.read_failure));
  }
  return decode_reply(response, "JSON response", parse);
}

std::string decode_blob(std::string_view base64) {
  auto blob = decode_base64(base64);
  if (!blob) throw Error("invalid base64");
  return std::move(*blob);
}

std::vector<openssh::PublicKey> parse_host_keys(std::string_view json) {
  const Json document = parse_json(json, {"hostKey"});
  const auto blobs = JsonObject(document).optional<std::vector<std::string>>("hostKey");
  std::vector<openssh::PublicKey> keys;
  // A missing `hostKey` counts as an empty list here; `fetch_ssh_host_ca_keys` is what refuses
  // that. A single malformed key fails the whole reply.
  for (const std::string& blob : blobs.value_or(std::vector<std::string>())) {
    keys.push_back(openssh::public_key_from_blob(decode_blob(blob)));
  }
  return keys;
}

std::string string_member(std::string_view json, std::string_view key) {
  const Json document = parse_json(json, {key});
  return JsonObject(document).required<std::string>(key);
}

HttpPost sign_post(const SshSignRequest& request) {
  // The body holds the ID token, so it is wrapped in a `Secret`. The helpers quote and escape
  // their values themselves, while the key stands between literal quotes, since base64 has no
  // character that JSON must escape. Doubled braces are literal ones in `fmt`.
  return {.content_type = "application/json",
          .body = Secret(fmt::format(
              R"({{"ott":{},"publicKey":"{}","certType":"user","keyID":{},"principals":{}}})",
              quote_secret(request.id_token).expose(), encode_base64(request.public_key.blob),
              to_compact_json(request.key_id), to_compact_json(request.principals)))};
}

// Prefers the "message" of the reply. If the body is not JSON or has no such member,
// `string_member` throws, and the status with an excerpt of the raw body is used instead.
IdentityError rejection(const HttpResponse& response) {
  const std::string_view body = response.body.expose();
  try {
    return IdentityError::server_rejection(response.status,
                                           sanitize_bytes_excerpt(string_member(body, "message")));
  } catch (const Error&) {
    return IdentityError::auth(
        AuthErrorKind::ServerRejectionRaw,
        fmt::format("{}: {}", response.status, sanitize_bytes_excerpt(body)));
  }
}

openssh::Certificate decode_certificate(std::string_view base64) {
  // Bad base64 and a malformed certificate end in the same kind of error.
  try {
    return openssh::certificate_from_blob(decode_blob(base64));
  } catch (const Error& error) {
    throw IdentityError::auth(AuthErrorKind::CertWireFormat,
                              fmt::format("re-parsing freshly issued cert: {}", error));
  }
}

}  // namespace

CaClient profile_http_client(const IdentityProfile& profile) {
  CaClient ca{.service_url = std::string(without_trailing_slashes(profile.config.service_url))};
  if (!profile.ca_bundle || profile.config.tls_trust_mode == "system") {
    ca.roots = web_roots;
  } else {
    // `roots` starts out empty, so the bundle's certificates take the place of the web's roots and
    // do not add to them.
    for (const auto& root : parse_pem_certificates(*profile.ca_bundle)) ca.roots += root.pem;
  }
  return ca;
}

Task<std::vector<OidcProvisioner>> fetch_provisioners(CaClient ca) {
  std::vector<OidcProvisioner> all;
  std::string query;
  // The first request has no query, and later ones carry the cursor of the page before. An empty
  // cursor marks the last page. If page 50 still names a next one, the function throws and what
  // was collected is lost.
  for (int count = 0; count < max_provisioner_pages; ++count) {
    auto page = read_reply(co_await call(ca, "/provisioners" + query), parse_provisioner_page);
    for (OidcProvisioner& provisioner : page.provisioners) {
      // Has to come before the move below, which takes the secret out of `provisioner`.
      logging::register_secret(provisioner.client.secret.expose());
      all.push_back(std::move(provisioner));
    }
    if (page.next_cursor.empty()) co_return all;
    query = '?' + encode_form(std::array{FormPair("cursor", page.next_cursor)});
  }
  throw IdentityError::service_error(
      200, fmt::format("the provisioner list of {} does not end after {} pages", ca.service_url,
                       max_provisioner_pages));
}

Task<std::vector<openssh::PublicKey>> fetch_ssh_host_ca_keys(CaClient ca) {
  auto keys = read_reply(co_await call(ca, "/ssh/roots"), parse_host_keys);
  if (!keys.empty()) co_return keys;
  throw IdentityError::config(
      "step-ca's /ssh/roots returned no host CA public keys (hostKey[] empty); refusing to write "
      "an empty known_hosts file");
}

Task<openssh::Certificate> sign_ssh_certificate(CaClient ca, SshSignRequest request) {
  const HttpResponse response = co_await call(ca, "/ssh/sign", sign_post(request));
  // Must precede `read_reply`, whose own status check would fail without the authority's message.
  if (response.is_client_error()) throw rejection(response);
  co_return decode_certificate(
      read_reply(response, [](std::string_view json) { return string_member(json, "crt"); }));
}

}  // namespace tavrin::identity
