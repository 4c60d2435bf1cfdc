#pragma once

#include <optional>

#include "base/path.h"

namespace tavrin::config {

/// The private key's path, if this entry of a folder is "<name>.pub" and "<name>" is a regular
/// file. Reads neither, and never fails.
std::optional<Path> key_pair_from_entry(const Path& entry);

}  // namespace tavrin::config
