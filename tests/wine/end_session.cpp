// Tells the window of a class that the session ends, as Windows does at logoff: WM_QUERYENDSESSION,
// and then WM_ENDSESSION to every window that allowed it. Returns once the window has answered, or
// has gone; with 4 if that took longer than MILLISECONDS.
//
//   end_session CLASS [MILLISECONDS]     CLASS: tavrin-tray, or tavrin-session-end of any command

#include <windows.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const UINT bound = argc == 3 ? static_cast<UINT>(std::strtoul(argv[2], nullptr, 10)) : 30000;
  const std::string name = argv[1];
  const HWND tray = FindWindowW(std::wstring(name.begin(), name.end()).c_str(), nullptr);
  if (!tray) return 1;
  DWORD_PTR allowed = 0;
  if (!SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 5000,
                           &allowed) ||
      !allowed) {
    return 3;
  }
  DWORD_PTR ignored = 0;
  // A window that is gone before it answers has answered.
  if (!SendMessageTimeoutW(tray, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, bound,
                           &ignored) &&
      GetLastError() == ERROR_TIMEOUT) {
    return 4;
  }
  return 0;
}
