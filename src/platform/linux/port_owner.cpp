/*
 * Reports a default PortListener for whichever port is asked about.
 */
#include "platform/port_owner.h"

namespace tavrin::platform {

std::optional<PortListener> find_port_listener(std::uint16_t /*port*/) { return PortListener{}; }

}  // namespace tavrin::platform
