#pragma once

#include <cstdint>
#include <optional>

namespace tavrin::platform {

struct PortListener {
  /// A process of another user's session, or of none, holds it.
  bool in_other_session = false;
};

/// What listens on the loopback port, as far as the system says. None when nothing does, so that
/// only connections of an earlier listener linger there. Linux keeps no such table for us: there
/// only a listener can hold the port, and it counts as one of this session.
std::optional<PortListener> find_port_listener(std::uint16_t port);

}  // namespace tavrin::platform
