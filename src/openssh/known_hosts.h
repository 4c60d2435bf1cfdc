#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "openssh/public_key.h"

// The text of a known_hosts file. An alias's pin is the first line that is neither a comment nor
// marked with "@" and whose first field is exactly the alias.
namespace tavrin::openssh {

/// None when the alias has no line, or its key cannot be read.
std::optional<PublicKey> find_pinned_key(std::string_view known_hosts, std::string_view alias);

/// Replaces the alias's pin, or appends one. Every other byte stays.
std::string with_pinned_key(std::string_view known_hosts, std::string_view alias,
                            const PublicKey& key);

enum class PinOutcome { Added, Refreshed, Unchanged };

struct SoleEntry {
  std::string known_hosts;
  PinOutcome outcome;
};

/// Makes `entry` the only line for its host pattern. Every line then ends in a line feed alone.
SoleEntry with_sole_entry(std::string_view known_hosts, std::string_view entry);

/// A line for each authority that trusts it for every host.
std::string host_ca_known_hosts_line(std::span<const PublicKey> authorities);

}  // namespace tavrin::openssh
