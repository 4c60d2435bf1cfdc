#include "platform/console_events.h"

#include <csignal>

#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

BOOL WINAPI on_console_event(DWORD event) noexcept {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  // The C runtime turns only Ctrl-C and Ctrl-Break into signals, and the system ends the process
  // as soon as this returns.
  std::raise(SIGINT);
  Sleep(INFINITE);
  return TRUE;
}

}  // namespace

void stop_on_console_close() { SetConsoleCtrlHandler(on_console_event, TRUE); }

}  // namespace tavrin::platform
