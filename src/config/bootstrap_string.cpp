/*
 * Splits a bootstrap string at its first `#fp=`, trims both halves and checks each. The first
 * failure is thrown as a `BootstrapStringError` whose kind names the faulty part, with the host
 * checked before the fingerprint.
 */
#include "config/bootstrap_string.h"

#include "base/text.h"

namespace tavrin::config {
namespace {

using enum BootstrapStringErrorKind;

std::string parse_host(std::string_view host) {
  if (host.empty()) throw BootstrapStringError(EmptyHost, "empty host component");
  // Checks the characters and not the structure, so `[host]:22` passes with its brackets and port.
  if (host.starts_with('-') || !is_alnum_or(host, ".-:[]")) {
    throw BootstrapStringError(
        ImplausibleHost,
        fmt::format("host `{}` is not a plausible hostname/IP: allowed characters are letters, "
                    "digits, `.`, `-`, `:`, `[`, `]`, and it must not start with `-`",
                    host));
  }
  return std::string(host);
}

std::string parse_fingerprint(std::string_view text) {
  constexpr std::string_view prefix = "SHA256:";
  // For an empty text or one of `=` alone, npos + 1 wraps to 0, and the empty result then fails
  // the prefix test.
  const std::string_view unpadded = text.substr(0, text.find_last_not_of('=') + 1);
  // Base64 ends in at most two `=`, so `SHA256:abc==` becomes `SHA256:abc` while a third `=` is
  // refused.
  if (!unpadded.starts_with(prefix) || unpadded == prefix || text.size() - unpadded.size() > 2 ||
      !is_alnum_or(unpadded.substr(prefix.size()), "+/")) {
    throw BootstrapStringError(
        MalformedFingerprint,
        fmt::format("fingerprint must match `SHA256:<base64>`; got `{}`", text));
  }
  return std::string(unpadded);
}

}  // namespace

KeyModeBootstrap parse_bootstrap_string(std::string_view text) {
  constexpr std::string_view separator = "#fp=";
  const std::size_t at = text.find(separator);
  // A second separator would end up in the fingerprint, where its `#` is refused.
  if (at == std::string_view::npos) {
    throw BootstrapStringError(MissingSeparator, "missing `#fp=` separator in bootstrap string");
  }
  return {.host = parse_host(trim(text.substr(0, at))),
          .fingerprint = parse_fingerprint(trim(text.substr(at + separator.size())))};
}

}  // namespace tavrin::config
