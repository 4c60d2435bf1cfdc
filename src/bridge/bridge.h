#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "sandbox/preflight.h"

namespace tavrin::bridge {

/// Serves SSH on the loopback port into the active workspace, as `user` or else its login user.
/// It ends only by throwing an `Error` that is worded for the user.
Task<> serve_bridge(sandbox::BouncerSession opened, std::optional<std::string> user,
                    std::uint16_t port);

}  // namespace tavrin::bridge
