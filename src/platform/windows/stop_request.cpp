#include "platform/stop_request.h"

#include <windows.h>

#include <string>

#include "base/error.h"
#include "platform/handle.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

/// Only processes of the same session and user can reach it.
std::wstring event_name(std::uint32_t process_id) {
  return L"Local\\tavrin-stop-" + std::to_wstring(process_id);
}

Handle& request_event() {
  static Handle event;
  return event;
}

/// Never destroyed: the system's thread that reports a press may run as the process exits.
std::function<void()>*& on_press() {
  static std::function<void()>* pressed = nullptr;
  return pressed;
}

/// On a thread that the system starts for each press. Not through the C runtime's signal, which
/// puts the default back before each call.
BOOL WINAPI on_ctrl_c(DWORD event) noexcept {
  if (event != CTRL_C_EVENT) return FALSE;  // Ctrl+Break stays the console's hard stop.
  (*on_press())();
  return TRUE;
}

}  // namespace

bool ask_to_stop(std::uint32_t process_id) {
  try {
    const Handle event =
        Handle::checked(OpenEventW(EVENT_MODIFY_STATE, FALSE, event_name(process_id).c_str()));
    return SetEvent(event.get()) != 0;
  } catch (const IoError&) {
    return false;
  }
}

void listen_for_stop_requests() {
  request_event() = Handle::checked(
      CreateEventW(nullptr, TRUE, FALSE, event_name(GetCurrentProcessId()).c_str()));
}

void wait_for_stop_request() { WaitForSingleObject(request_event().get(), INFINITE); }

void hear_ctrl_c(std::function<void()> pressed) {
  on_press() = new std::function<void()>(std::move(pressed));
  check(SetConsoleCtrlHandler(on_ctrl_c, TRUE));
}

void end_as_interrupted() { ExitProcess(STATUS_CONTROL_C_EXIT); }

}  // namespace tavrin::platform
