#pragma once

namespace tavrin::platform {

/// From now on, closing the console window, logging off and shutting down stop this process as
/// Ctrl-C does, within the few seconds that Windows waits. Elsewhere a hang-up already does.
void stop_on_console_close();

}  // namespace tavrin::platform
