#pragma once

#include <optional>

#include "async/task.h"
#include "base/secret.h"

// The tray's bearer for its children: one for the process, which any thread may use.
namespace tavrin::sandbox {

/// The hand-down line, without its line feed, if the bearer is fresh and the user is the same.
std::optional<Secret> cached_child_bearer();

/// Renews the cached bearer if that is due. It never fails, and says why not in the debug log.
Task<> warm_child_bearer();

}  // namespace tavrin::sandbox
