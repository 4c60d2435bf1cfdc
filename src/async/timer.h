#pragma once

#include "async/task.h"
#include "base/time.h"

namespace tavrin::async {

/// The time on the runtime's clock.
Instant now();

Task<> sleep_until(Instant deadline);
Task<> sleep(Duration duration);

/// Never ends: the branch of a race that is switched off.
Task<> forever();

}  // namespace tavrin::async
