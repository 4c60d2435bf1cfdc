#pragma once

#include <string_view>

#include "base/path.h"

namespace tavrin::identity {

/// Replaces `target` in one step, with bytes that are already on stable storage. Its folder must
/// exist and, once links are resolved, lie under `home_anchor`. Blocks; throws an `IdentityError`.
void write_trust_file_atomic(const Path& home_anchor, const Path& target, std::string_view bytes);

}  // namespace tavrin::identity
