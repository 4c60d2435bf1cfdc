#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"

// A value too large for one credential of the store, kept as numbered parts. The credential under
// the value's own name holds a head line with the parts' generation, their count and the SHA-256
// of the whole value. A new value is written under a new generation before its head replaces the
// old one, so a reader meets either the old value or the new one, whole.
namespace tavrin::platform {

struct PartsHead {
  std::string generation;
  std::size_t count = 0;
  /// Lower-case hex.
  std::string checksum;
};

struct SplitValue {
  /// What the credential under the value's own name holds.
  Secret first;
  /// None when `first` is the value itself.
  std::optional<PartsHead> head;
  std::vector<Secret> parts;
};

/// More parts than this are refused on either side, so that a damaged head asks for little.
inline constexpr std::size_t max_credential_parts = 64;

/// A value that fits within `limit` bytes stays whole, unless it could be taken for a head.
/// Throws a `CredentialError` when it would need more than `max_credential_parts` parts.
SplitValue split_credential(std::string_view value, std::size_t limit, std::string_view generation);

/// None when the credential holds a whole value. Throws a `CredentialError` for a damaged head.
std::optional<PartsHead> parse_parts_head(std::string_view first);

/// Throws a `CredentialError` unless the parts are those that the head names.
Secret join_credential(const PartsHead& head, const std::vector<Secret>& parts);

/// The name of part `index`, counted from 1, of the credential named `name`.
std::string credential_part_name(std::string_view name, std::string_view generation,
                                 std::size_t index);

/// What the names of a generation's parts begin with.
std::string credential_parts_prefix(std::string_view name, std::string_view generation);

}  // namespace tavrin::platform
