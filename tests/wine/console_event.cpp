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

struct Start {
  HANDLE process;
  LPTHREAD_START_ROUTINE routine;
  std::uintptr_t event;
  HANDLE thread = nullptr;
};

DWORD WINAPI make_remote_thread(void* argument) {
  auto* start = static_cast<Start*>(argument);
  start->thread = CreateRemoteThread(start->process, nullptr, 0, start->routine,
                                     reinterpret_cast<void*>(start->event), 0, nullptr);
  return 0;
}

/// The thread made in the process at CtrlRoutine, or none. Under Wine the making can wait for ever
/// for a process that ends meanwhile, as a held key's presses find it, so it is made on a thread of
/// our own that is left behind once the process has ended.
HANDLE start_routine_in(HANDLE process, LPTHREAD_START_ROUTINE routine, std::uintptr_t event) {
  auto* start = new Start{.process = process, .routine = routine, .event = event};
  const HANDLE maker = CreateThread(nullptr, 0, make_remote_thread, start, 0, nullptr);
  if (!maker) return nullptr;
  const HANDLE either[] = {maker, process};
  const bool made = WaitForMultipleObjects(2, either, FALSE, INFINITE) == WAIT_OBJECT_0;
  CloseHandle(maker);
  if (!made) return nullptr;  // The maker may still use `start`.
  const HANDLE thread = start->thread;
  delete start;
  return thread;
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
    const HANDLE thread = start_routine_in(process, routine, event);
    if (ends_the_process(event)) {
      if (thread) WaitForSingleObject(thread, grace_ms);
      end_as_windows_does(process);
    }
    if (!thread) break;
    CloseHandle(thread);
  } while (repeating && WaitForSingleObject(process, pause) == WAIT_TIMEOUT);
  CloseHandle(process);
  return 0;
}
