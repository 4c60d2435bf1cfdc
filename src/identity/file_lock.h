#pragma once

#include <string>

#include "async/task.h"
#include "platform/files.h"

namespace tavrin::identity {

/// Creates the lock file's directory and waits for the lock without a time limit. Throws an
/// `IdentityError` that calls the lock `name`.
Task<platform::FileLock> acquire_lock(Path path, std::string name);

}  // namespace tavrin::identity
