#pragma once

namespace tavrin::platform {

/// From now on, closing the console window, logging off and shutting down ask this process to stop
/// as `ask_to_stop` does, once it listens for that, and it has the few seconds that Windows waits
/// to finish; before that they end it at once. Elsewhere a hang-up already ends it.
void stop_on_console_close();

}  // namespace tavrin::platform
