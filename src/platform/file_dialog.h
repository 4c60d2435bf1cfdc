#pragma once

#include <optional>

#include "base/path.h"

namespace tavrin::platform {

/// Shows the system's open-file dialog over this thread's active window, and blocks until the user
/// has answered. None if it was cancelled. Throws an `Error`.
std::optional<Path> choose_file(const std::optional<Path>& start_folder);

}  // namespace tavrin::platform
