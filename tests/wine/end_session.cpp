// Tells the window of a class that the session ends, as Windows does at logoff: WM_QUERYENDSESSION,
// and then WM_ENDSESSION to every window that allowed it. Windows ends the window's process as soon
// as it has answered, or once its limit has passed; Wine does not, so this does it, and prints the
// process's exit status once it has ended; with 4 if the answer took longer than MILLISECONDS. It
// says "asked" on standard error once the window has let the session end.
//
//   end_session CLASS [MILLISECONDS]     CLASS: tavrin-tray, or tavrin-session-end of any command

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "end_as_windows.h"

namespace {

/// How long Windows waits for a program to answer each message.
constexpr UINT limit_ms = 5000;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) return 2;
  const ULONGLONG bound = argc == 3 ? std::strtoull(argv[2], nullptr, 10) : limit_ms;
  const std::string name = argv[1];
  const HWND window = FindWindowW(std::wstring(name.begin(), name.end()).c_str(), nullptr);
  DWORD id = 0;
  if (!window || !GetWindowThreadProcessId(window, &id)) return 1;
  const HANDLE process =
      OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id);
  if (!process) return 1;
  DWORD_PTR allowed = 0;
  if (!SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, limit_ms,
                           &allowed) ||
      !allowed) {
    CloseHandle(process);
    return 3;
  }
  std::fputs("asked\n", stderr);
  std::fflush(stderr);
  DWORD_PTR ignored = 0;
  const ULONGLONG sent = GetTickCount64();
  // A window that is gone before it answers has answered.
  const bool late = (!SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF,
                                          SMTO_NORMAL, limit_ms, &ignored) &&
                     GetLastError() == ERROR_TIMEOUT) ||
                    GetTickCount64() - sent > bound;
  end_as_windows_does(process);
  CloseHandle(process);
  return late ? 4 : 0;
}
