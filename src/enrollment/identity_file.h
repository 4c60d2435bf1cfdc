#pragma once

#include "async/task.h"
#include "base/path.h"

// The user's own private key, whose contents we never touch. Failures are `EnrollKeyError`s.
namespace tavrin::enrollment {

/// Gives the name under which the file is found from any folder. Links stay unresolved.
Path check_identity_file(const Path& path);

/// If OpenSSH would refuse the file, restricts it: with `fix`, or once the user has agreed.
Task<> ensure_key_permissions(Path path, bool fix);

}  // namespace tavrin::enrollment
