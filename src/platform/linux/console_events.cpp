#include "platform/console_events.h"

namespace tavrin::platform {

void stop_on_console_close() {}

void stop_at_session_end() {}

}  // namespace tavrin::platform
