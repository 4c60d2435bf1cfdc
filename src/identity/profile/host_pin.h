#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "identity/profile/paths.h"

// Host keys pinned in the profile's known_hosts. Both block, and throw an `IdentityError`.
namespace tavrin::identity {

struct PinReport {
  std::string fingerprint;
  std::optional<std::string> prior_fingerprint;
};

/// None without a file, a line for the alias, or a readable key on it. An unreadable file throws.
std::optional<std::string> pinned_fingerprint(const ConfigPaths& paths, std::string_view alias);

/// Replaces the alias's pin, or adds one. `key_text` is a public key in OpenSSH's one-line form.
PinReport pin_host_key(const ConfigPaths& paths, std::string_view alias, std::string_view key_text);

}  // namespace tavrin::identity
