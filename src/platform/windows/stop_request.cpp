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

/// Set by each Ctrl-C, and reset by the wait that it ends. Never closed, since its waiter may wait
/// on as the process exits.
HANDLE& ctrl_c_event() {
  static HANDLE event = nullptr;
  return event;
}

BOOL WINAPI on_ctrl_c(DWORD event) noexcept {
  if (event != CTRL_C_EVENT) return FALSE;  // Ctrl+Break stays the console's hard stop.
  SetEvent(ctrl_c_event());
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

void hear_ctrl_c() {
  ctrl_c_event() = Handle::checked(CreateEventW(nullptr, FALSE, FALSE, nullptr)).release();
  check(SetConsoleCtrlHandler(on_ctrl_c, TRUE));
}

void wait_for_ctrl_c() { WaitForSingleObject(ctrl_c_event(), INFINITE); }

}  // namespace tavrin::platform
