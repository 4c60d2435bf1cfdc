#include "platform/console_events.h"

namespace tavrin::platform {

void stop_on_console_close() {}

SessionEndWatch::SessionEndWatch() = default;
SessionEndWatch::~SessionEndWatch() = default;

}  // namespace tavrin::platform
