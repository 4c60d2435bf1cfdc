#pragma once

#include "base/error.h"

namespace tavrin::platform {

/// An errno value on Linux, a system or socket error code on Windows: "<text> (os error N)".
IoError os_error(int code);

/// The error of this thread's last failed system call.
IoError last_os_error();

}  // namespace tavrin::platform
