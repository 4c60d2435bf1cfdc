// Gives a process a console event as Windows does when its console window closes, the user logs
// off or the system shuts down: by a thread that starts in that process at CtrlRoutine.
//
//   console_event PID EVENT          2 is a close, 5 a logoff and 6 a shutdown, 0 a Ctrl-C
//   console_event PID EVENT PAUSE    the same every PAUSE milliseconds until the process has ended,
//                                    as a held key repeats

#include <windows.h>

#include <cstdint>
#include <cstdlib>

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
    CloseHandle(thread);
  } while (repeating && WaitForSingleObject(process, pause) == WAIT_TIMEOUT);
  CloseHandle(process);
  return 0;
}
