/*
 * Does nothing; `Thread` is defined so that the `unique_ptr` can be destroyed.
 */
#include "platform/console_events.h"

namespace tavrin::platform {

void stop_on_console_close() {}

struct SessionEndWatch::Thread {};

SessionEndWatch::SessionEndWatch() = default;
SessionEndWatch::~SessionEndWatch() = default;

}  // namespace tavrin::platform
