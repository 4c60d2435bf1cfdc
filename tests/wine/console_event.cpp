// Gives a process a console event as Windows does when its console window closes, the user logs
// off or the system shuts down: by a thread that starts in that process at CtrlRoutine.
//
// After a close, a logoff or a shutdown Windows ends the process as soon as that thread returns,
// whatever its handlers answered, or once its grace has passed. Wine does neither, so this does it,
// and prints the process's exit status. A Ctrl-C is left to the process's handlers.
//
//   console_event PID EVENT          2 is a close, 5 a logoff and 6 a shutdown, 0 a Ctrl-C
//   console_event PID EVENT PAUSE    the same every PAUSE milliseconds until the process has ended,
//                                    as a held key repeats

#include <windows.h>

#include <cstdint>
#include <cstdlib>

#include "end_as_windows.h"

namespace {

/// How long Windows lets the handlers of a close, a logoff or a shutdown run.
constexpr DWORD grace_ms = 5000;

bool ends_the_process(std::uintptr_t event) {
  return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) return 2;
  const auto id = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10));
  const auto event = static_cast<std::uintptr_t>(std::strtoul(argv[2], nullptr, 10));
  const bool repeating = argc == 4;
  const auto pause = repeating ? static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)) : 0;
  // The system's libraries lie at the same address in every process.
  const auto routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
  const HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, id);
  if (!routine || !process) return 1;
  do {
    const HANDLE thread = CreateRemoteThread(process, nullptr, 0, routine,
                                             reinterpret_cast<void*>(event), 0, nullptr);
    if (!thread) break;
    if (ends_the_process(event)) {
      WaitForSingleObject(thread, grace_ms);
      end_as_windows_does(process);
    }
    CloseHandle(thread);
  } while (repeating && WaitForSingleObject(process, pause) == WAIT_TIMEOUT);
  CloseHandle(process);
  return 0;
}
