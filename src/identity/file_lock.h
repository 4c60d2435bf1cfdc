#pragma once

#include "async/blocking.h"
#include "platform/files.h"

namespace tavrin::identity {

/// Creates the lock file's directory and waits for the lock without a time limit. Throws an
/// `IdentityError`.
Task<platform::FileLock> acquire_lock(Path path);

}  // namespace tavrin::identity
