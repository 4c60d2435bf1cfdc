#pragma once

#include <optional>

#include "async/task.h"
#include "base/secret.h"

// Stands in for the child-bearer cache, which sandbox/gateway does not have yet. Until it does, no
// bearer is cached and every child redeems its own.
namespace tavrin::sandbox {

/// The hand-down line, without its line feed.
inline std::optional<Secret> cached_child_bearer() { return std::nullopt; }

inline Task<> warm_child_bearer() { co_return; }

}  // namespace tavrin::sandbox
