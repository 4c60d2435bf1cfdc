#pragma once

#include <string>
#include <string_view>

#include "async/child.h"

namespace tavrin::bridge {

/// Runs the user's own `ssh` through the alias once, and says on stderr how that went.
Task<> bridge_self_test(std::string alias);

/// That line, without its line end, for an `ssh` that ran.
std::string self_test_report(std::string_view alias, const async::ProcessOutput& ssh);

}  // namespace tavrin::bridge
