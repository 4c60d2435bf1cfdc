#pragma once

#include "base/secret.h"
#include "platform/random.h"

namespace tavrin::share {

/// Register it with the log's redaction list before it is passed anywhere.
inline Secret generate_share_password() { return Secret(platform::random_alphanumeric(16)); }

}  // namespace tavrin::share
