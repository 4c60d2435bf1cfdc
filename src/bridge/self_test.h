#pragma once

#include <string>

#include "async/task.h"

namespace tavrin::bridge {

/// Runs the user's own `ssh` through the alias once, and says on stderr how that went.
Task<> bridge_self_test(std::string alias);

}  // namespace tavrin::bridge
