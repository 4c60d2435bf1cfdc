#pragma once

#include "async/task.h"
#include "identity/profile/paths.h"
#include "identity/token/access.h"

namespace tavrin::identity {

/// Finds the provider of the retained session, without a browser and without changing anything.
/// It succeeds with an empty slot too; the first redeem then fails with `NoRetained`. Throws an
/// `IdentityError`.
Task<TokenAccess> open_retained_session(ConfigPaths paths);

}  // namespace tavrin::identity
