#pragma once

#include <memory>

namespace tavrin::platform {

/// From now on, closing the console window, logging off and shutting down ask this process to stop
/// as `ask_to_stop` does, once it listens for that, and it has the few seconds that Windows waits
/// to finish; before that they end it at once. Elsewhere a hang-up of the terminal does the same,
/// as `listen_for_stop_requests` says.
void stop_on_console_close();

/// While it lives, logging off and shutting down ask the process to stop as well, and so does
/// `taskkill` without /F. Windows tells a console program that has loaded user32 of the session's
/// end only through a window, and `taskkill` asks a program's windows to close, so this keeps a
/// hidden one on a thread of its own, which ends with it: under Wine, a process that exits beside a
/// thread that is still making its window may be killed, or complain on standard error. Elsewhere
/// it does nothing.
class SessionEndWatch {
 public:
  SessionEndWatch();
  SessionEndWatch(const SessionEndWatch&) = delete;
  SessionEndWatch& operator=(const SessionEndWatch&) = delete;
  /// Tells a stop that the session's end or the console asked for that the command has ended, so
  /// that the system need not wait out its grace, and ends the thread.
  ~SessionEndWatch();

 private:
  struct Thread;
  std::unique_ptr<Thread> thread_;
};

}  // namespace tavrin::platform
