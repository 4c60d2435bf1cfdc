#include "platform/tray_instance.h"

#include "platform/windows/tray_window.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {

bool claim_session_tray(bool show_other) {
  // A local name is one per session. Its handle stays open until the process ends.
  const HANDLE claim = CreateMutexW(nullptr, FALSE, L"Local\\tavrin-menubar");
  if (claim && GetLastError() != ERROR_ALREADY_EXISTS) return true;
  if (!claim) return GetLastError() != ERROR_ACCESS_DENIED;
  CloseHandle(claim);

  const HWND other = FindWindowW(tray_window_class, nullptr);
  if (show_other && other) {
    DWORD owner = 0;
    GetWindowThreadProcessId(other, &owner);
    // Only so may the other tray bring its window to the front.
    AllowSetForegroundWindow(owner);
    PostMessageW(other, RegisterWindowMessageW(tray_show_message), 0, 0);
  }
  return false;
}

}  // namespace tavrin::platform
