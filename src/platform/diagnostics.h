#pragma once

#include <string>

#include "base/path.h"

// What the log needs of the system.
namespace tavrin::platform {

/// The calling thread's return addresses, one per line, as module and offset.
std::string stack_trace();

/// Whether stderr is a terminal that understands escape sequences. Switches them on if need be.
bool prepare_styled_errors();

/// The system's own `tar`.
Path system_tar();

}  // namespace tavrin::platform
