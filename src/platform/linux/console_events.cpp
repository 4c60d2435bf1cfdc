#include "platform/console_events.h"

namespace tavrin::platform {

void stop_on_console_close() {}

}  // namespace tavrin::platform
