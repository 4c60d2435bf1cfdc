#pragma once

#include <optional>
#include <vector>

#include "base/path.h"

// The SSH keys that the wizard offers.
namespace tavrin::gui {

/// The private keys of the pairs in a folder, sorted. Empty if it cannot be listed.
std::vector<Path> scan_keypairs_in(const Path& folder);

/// Those of ~/.ssh.
std::vector<Path> list_ssh_keypairs();

/// Empty when there is none.
Path default_key(const std::vector<Path>& key_pairs);

/// Asks the user for any file, starting in ~/.ssh. Blocks; throws an `Error`.
std::optional<Path> browse_for_key();

}  // namespace tavrin::gui
