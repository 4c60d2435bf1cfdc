// Tells the tray that the session ends, as Windows does at logoff: WM_QUERYENDSESSION, and then
// WM_ENDSESSION to every window that allowed it. Returns once the tray has answered, or has gone.
//
//   end_session

#include <windows.h>

int main() {
  const HWND tray = FindWindowW(L"tavrin-tray", nullptr);
  if (!tray) return 1;
  DWORD_PTR allowed = 0;
  if (!SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                           &allowed) ||
      !allowed) {
    return 3;
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000, &ignored);
  return 0;
}
