/*
 * Splits the URL that an administrator hands out into a service address and a fingerprint, then
 * fetches the service's roots and keeps the one that matches. A malformed URL is refused before a
 * request is made. Parsing also brings both parts into the form that the fetch relies on.
 */
#include "identity/ca/bootstrap.h"

#include <algorithm>

#include "base/encoding.h"
#include "base/text.h"
#include "identity/http/reply.h"
#include "identity/http/url.h"

namespace tavrin::identity {
namespace {

constexpr std::string_view scheme = "https://";
constexpr std::string_view marker = "#fp=";
constexpr std::size_t fingerprint_digits = 64;

void require(bool holds, std::string_view complaint) {
  if (holds) return;
  throw IdentityError::config(fmt::format(
      "bootstrap URL {}; expected `https://<service-url>#fp=<sha256-hex>` as your admin "
      "distributed it",
      complaint));
}

}  // namespace

BootstrapUrl parse_bootstrap_url(std::string_view text) {
  text = trim(text);
  require(text.starts_with(scheme), "must use https");
  // Without a "#", `find` returns `npos`: `url` is then the whole text and `fragment` is empty,
  // which the next check refuses.
  const std::string_view url = text.substr(0, text.find('#'));
  const std::string_view fragment = text.substr(url.size());
  require(fragment.starts_with(marker), "has no fingerprint");
  const std::string_view digits = fragment.substr(marker.size());
  require(digits.size() == fingerprint_digits && decode_hex(digits),
          "must end in a fingerprint of 64 hex digits");

  // The colon and the brackets let a port and an IPv6 address through. "@" is not accepted, so no
  // user name can stand before the host.
  const std::string_view host = split(url.substr(scheme.size()), '/').front();
  require(!host.empty() && is_alnum_or(host, "._-:[]"), "has no valid host");
  require(is_plain_web_url(url) && !url.contains('?'), "holds a blank, a quote or a query");
  return {.service_url = std::string(without_trailing_slashes(url)),
          .fingerprint = to_ascii_lower(digits)};
}

Task<RootCertificate> fetch_pinned_root(BootstrapUrl bootstrap) {
  const HttpResponse response =
      co_await fetch({.url = bootstrap.service_url + "/roots.pem", .roots = std::nullopt});
  require_success(response);
  const auto offered = parse_pem_certificates(whole_body(response));
  const auto match =
      std::ranges::find(offered, bootstrap.fingerprint, &RootCertificate::fingerprint);
  if (match != offered.end()) co_return *match;
  throw IdentityError::config(fmt::format(
      "fingerprint mismatch: no root certificate at {} has the fingerprint {}. Someone may be "
      "impersonating the service; check the bootstrap URL with your admin",
      response.url, bootstrap.fingerprint));
}

}  // namespace tavrin::identity
