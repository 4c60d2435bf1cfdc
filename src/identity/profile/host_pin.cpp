/*
 * Looks up and replaces the host key pinned under an alias in the profile's known_hosts. Pinning
 * checks the alias and the key before it touches the file, edits the whole text in memory, and
 * hands the result to the atomic trust file writer.
 */
#include "identity/profile/host_pin.h"

#include "base/text.h"
#include "identity/error.h"
#include "identity/profile/trust_file.h"
#include "openssh/known_hosts.h"
#include "platform/files.h"

namespace tavrin::identity {
namespace {

// Keeps out characters that have a meaning in a known_hosts line: a space would end the host
// field, and a comma, `*` or `!` would change which hosts it matches.
void check_alias(std::string_view alias) {
  if (alias.empty()) throw IdentityError::config("known_hosts alias is empty");
  if (!is_alnum_or(alias, "._-")) {
    throw IdentityError::config(
        fmt::format("known_hosts alias `{}` must match [A-Za-z0-9._-]+", alias));
  }
}

openssh::PublicKey parse_host_key(std::string_view text) {
  try {
    return openssh::parse_public_key(text);
  } catch (const Error& error) {
    throw IdentityError::config(fmt::format("pubkey is not OpenSSH-format: {}", error));
  }
}

std::string read_known_hosts(const Path& file) {
  try {
    // A missing file reads as empty text, so the first pin needs no special case.
    return platform::read_text_file_if_exists(file).value_or("");
  } catch (const IoError& error) {
    throw io_error_with_context("reading known_hosts at", file, error);
  }
}

std::optional<std::string> fingerprint_in(std::string_view known_hosts, std::string_view alias) {
  const auto key = openssh::find_pinned_key(known_hosts, alias);
  if (!key) return std::nullopt;
  return key->fingerprint();
}

}  // namespace

std::optional<std::string> pinned_fingerprint(const ConfigPaths& paths, std::string_view alias) {
  return fingerprint_in(read_known_hosts(paths.known_hosts_file()), alias);
}

PinReport pin_host_key(const ConfigPaths& paths, std::string_view alias,
                       std::string_view key_text) {
  check_alias(alias);
  const openssh::PublicKey key = parse_host_key(key_text);
  // Kept past the write, because the prior fingerprint must come from the old text.
  const std::string before = read_known_hosts(paths.known_hosts_file());
  write_trust_file_atomic(paths.home_anchor, paths.known_hosts_file(),
                          openssh::with_pinned_key(before, alias, key));
  return {.fingerprint = key.fingerprint(), .prior_fingerprint = fingerprint_in(before, alias)};
}

}  // namespace tavrin::identity
