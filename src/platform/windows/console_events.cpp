#include "platform/console_events.h"

#include "platform/stop_request.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

/// Windows ends the process five seconds after the event, or as soon as the handler returns; the
/// rest is for the exit itself.
constexpr DWORD stop_grace_ms = 4500;

BOOL WINAPI on_console_event(DWORD event) noexcept {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  // The C runtime turns only Ctrl-C and Ctrl-Break into signals, and nothing would heed those. The
  // stop that the tray asks for lets shielded steps finish, and the process then exits on its own
  // while this thread waits.
  if (!ask_to_stop(GetCurrentProcessId())) return FALSE;
  Sleep(stop_grace_ms);
  return TRUE;
}

}  // namespace

void stop_on_console_close() { SetConsoleCtrlHandler(on_console_event, TRUE); }

}  // namespace tavrin::platform
