#pragma once

#include <windows.h>

#include <cstdio>

/// Ends the process as Windows ends one at a closed console, a logoff or a shutdown, and prints its
/// exit status once it has ended: Wine tells Linux 0 for a process that another has ended.
inline void end_as_windows_does(HANDLE process) {
  TerminateProcess(process, STATUS_CONTROL_C_EXIT);
  WaitForSingleObject(process, INFINITE);
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  std::printf("%lu\n", status);
}
