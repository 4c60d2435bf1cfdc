#pragma once

namespace tavrin::platform {

/// From now on, closing the console window, logging off and shutting down ask this process to stop
/// as `ask_to_stop` does, once it listens for that, and it has the few seconds that Windows waits
/// to finish; before that they end it at once. Elsewhere a hang-up already ends it.
void stop_on_console_close();

/// For a command that runs until it is stopped: logging off and shutting down ask it to stop as
/// well. Windows tells a console program that has loaded user32 of them only through a window, so
/// this keeps a hidden one on a thread of its own. Elsewhere it does nothing.
void stop_at_session_end();

}  // namespace tavrin::platform
