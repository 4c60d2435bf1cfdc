#include "platform/console_events.h"

#include <future>
#include <thread>

#include "platform/handle.h"
#include "platform/stop_request.h"
#include "platform/thread_name.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

/// Windows ends the process five seconds after the event, or as soon as the handler returns; the
/// rest is for the exit itself.
constexpr DWORD stop_grace_ms = 4500;

/// Set once the command that a stop was asked of has ended, so that a handler need not wait out the
/// grace: every sign-out would wait that long, and the tray, which waits for its children within
/// the same five seconds, could be ended before it records its own end.
Handle& finished_event() {
  static Handle event;
  return event;
}

/// Asks the process to stop and waits, within the grace, for its command to end.
bool stop_within_grace() {
  if (!ask_to_stop(GetCurrentProcessId())) return false;
  WaitForSingleObject(finished_event().get(), stop_grace_ms);
  return true;
}

constexpr auto session_window_class = L"tavrin-session-end";

BOOL WINAPI on_console_event(DWORD event) noexcept {
  if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
    return FALSE;
  }
  // The C runtime turns only Ctrl-C and Ctrl-Break into signals, and nothing would heed those. The
  // stop that the tray asks for lets shielded steps finish, and the process then exits on its own
  // while this thread waits.
  return stop_within_grace() ? TRUE : FALSE;
}

LRESULT CALLBACK on_session_message(HWND window, UINT message, WPARAM word,
                                    LPARAM detail) noexcept {
  // The system may end the process as soon as this returns.
  if (message == WM_ENDSESSION && word && stop_within_grace()) return 0;
  // How `taskkill` without /F asks a program to close: it is the stop that the tray asks for, and
  // the window stays, since the default would destroy it, and with it the only way that the
  // session's end reaches the process.
  if (message == WM_CLOSE) {
    ask_to_stop(GetCurrentProcessId());
    return 0;
  }
  return DefWindowProcW(window, message, word, detail);
}

}  // namespace

void stop_on_console_close() {
  finished_event() = Handle::checked(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

struct SessionEndWatch::Thread {
  std::thread thread;
  DWORD id = 0;
};

SessionEndWatch::SessionEndWatch() : thread_(std::make_unique<Thread>()) {
  // The window is made before this returns, so that the thread only ever waits for messages.
  std::promise<DWORD> made;
  std::future<DWORD> ready = made.get_future();
  thread_->thread = std::thread([made = std::move(made)]() mutable {
    name_this_thread("tavrin-session");
    const WNDCLASSW kind{.lpfnWndProc = on_session_message,
                         .hInstance = GetModuleHandleW(nullptr),
                         .lpszClassName = session_window_class};
    RegisterClassW(&kind);
    // Never shown, but not message-only: such a window hears no broadcast.
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, kind.lpszClassName, L"", WS_POPUP, 0, 0,
                                        0, 0, nullptr, nullptr, kind.hInstance, nullptr);
    made.set_value(GetCurrentThreadId());
    if (!window) return;
    for (MSG message; GetMessageW(&message, nullptr, 0, 0) > 0;) DispatchMessageW(&message);
    DestroyWindow(window);
  });
  thread_->id = ready.get();
}

SessionEndWatch::~SessionEndWatch() {
  // The command has ended: a handler that waits for it may return, and so may this thread.
  SetEvent(finished_event().get());
  PostThreadMessageW(thread_->id, WM_QUIT, 0, 0);
  thread_->thread.join();
}

}  // namespace tavrin::platform
