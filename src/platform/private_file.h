#pragma once

#include "base/path.h"

namespace tavrin::platform {

/// Leaves the file to the current user alone: mode 0600 on Linux; on Windows the access list that
/// OpenSSH wants of a private key, and the user as owner when OpenSSH would refuse the one it has.
/// Blocks, and throws an `IoError`.
void restrict_to_owner(const Path& file);

}  // namespace tavrin::platform
