#pragma once

#include "base/path.h"

namespace tavrin::platform {

/// Leaves the file to the current user alone: mode 0600 on Linux, through `icacls` on Windows.
/// Blocks, and throws an `IoError`.
void restrict_to_owner(const Path& file);

}  // namespace tavrin::platform
