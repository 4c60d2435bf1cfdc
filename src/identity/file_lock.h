#pragma once

#include "async/blocking.h"
#include "platform/files.h"

namespace tavrin::identity {

/// Creates the lock file's directory and waits for the lock without a time limit, unless
/// `give_up` ends a wait for another process's lock first: that gives `UserCancelled`. Throws an
/// `IdentityError`.
Task<platform::FileLock> acquire_lock(Path path, async::GiveUp give_up = {});

}  // namespace tavrin::identity
