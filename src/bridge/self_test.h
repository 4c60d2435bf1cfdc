#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "async/child.h"

namespace tavrin::bridge {

/// What the banner tells the user to give `ssh` to reach a bridge on `port`: the alias, which
/// names the managed ssh-config's port, and another port before it.
std::vector<std::string> ssh_destination(std::uint16_t port);

/// Runs the user's own `ssh` to that destination once, so that what it finds is this bridge, and
/// says on stderr how that went, naming the alias.
Task<> bridge_self_test(std::vector<std::string> destination);

/// That line, without its line end, for an `ssh` that ran through the alias.
std::string self_test_report(std::string_view alias, const async::ProcessOutput& ssh);

}  // namespace tavrin::bridge
