#pragma once

#include "base/path.h"

namespace tavrin::logging {

/// Removes logs older than a week, then the oldest beyond 50 MiB, and all but three exports. Works
/// at most once an hour per process and once a day per directory. Blocks, and never fails: what
/// cannot be removed, such as a file that a live process writes, stays for the next sweep.
void sweep_log_dir(const Path& directory);

}  // namespace tavrin::logging
