#include "platform/stop_request.h"

#include <cerrno>
#include <csignal>
#include <initializer_list>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/linux/syscall.h"
#include "platform/thread_name.h"

namespace tavrin::platform {
namespace {

/// A signal handler may only write, so a pipe carries each signal to the thread that waits for it.
struct SignalPipe {
  int ends[2] = {-1, -1};

  void open() {
    if (ends[0] == -1) check(pipe2(ends, O_CLOEXEC | O_NONBLOCK));
  }

  /// With the handler in place for good: a signal heard once is never again left to its default.
  /// Either every one of `signals` is heard or, failing one, none is, and each stays as it was:
  /// a signal caught with nobody to read its pipe would be ignored.
  void listen(std::initializer_list<int> signals, void (*handler)(int)) const {
    std::vector<std::pair<int, struct sigaction>> before;
    try {
      for (const int signal : signals) {
        struct sigaction action{};
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        struct sigaction previous{};
        check(sigaction(signal, &action, &previous));
        before.emplace_back(signal, previous);
      }
    } catch (const IoError&) {
      for (const auto& [signal, previous] : before) sigaction(signal, &previous, nullptr);
      throw;
    }
  }

  /// In a handler, which must leave `errno` as it found it for the code that it interrupted.
  void note() const {
    const int interrupted = errno;
    const char byte = 1;
    // A full pipe already holds a request.
    [[maybe_unused]] const auto written = write(ends[1], &byte, 1);
    errno = interrupted;
  }

  void wait() const {
    pollfd readable{ends[0], POLLIN, 0};
    char byte = 0;
    while (uninterrupted([&] { return read(ends[0], &byte, 1); }) != 1) {
      uninterrupted([&] { return poll(&readable, 1, -1); });
    }
  }
};

SignalPipe stop_requests;
SignalPipe ctrl_c;

/// A signal ignored when the process started, as `nohup` leaves a hang-up and a shell leaves
/// Ctrl-C to a job in the background, was meant not to end it, nor to stop it.
bool ignored(int signal) {
  struct sigaction current{};
  check(sigaction(signal, nullptr, &current));
  return current.sa_handler == SIG_IGN;
}

}  // namespace

bool ask_to_stop(std::uint32_t process_id) {
  return kill(static_cast<pid_t>(process_id), SIGTERM) == 0;
}

void listen_for_stop_requests() {
  const auto note = [](int) { stop_requests.note(); };
  stop_requests.open();
  if (ignored(SIGHUP)) {
    stop_requests.listen({SIGTERM}, note);
  } else {
    stop_requests.listen({SIGTERM, SIGHUP}, note);
  }
}

void wait_for_stop_request() { stop_requests.wait(); }

void hear_ctrl_c(std::function<void()> pressed) {
  if (ignored(SIGINT)) return;
  ctrl_c.open();
  // First, so that Ctrl-C is caught only once there is a thread to hear it. Blocked in the system,
  // the thread can be neither woken nor joined; exit leaves it.
  try {
    std::thread([pressed = std::move(pressed)] {
      name_this_thread("tavrin-ctrl-c");
      while (true) {
        ctrl_c.wait();
        pressed();
      }
    }).detach();
  } catch (const std::system_error& error) {
    throw os_error(error.code().value());
  }
  ctrl_c.listen({SIGINT}, [](int) { ctrl_c.note(); });
}

void end_as_interrupted() {
  std::signal(SIGINT, SIG_DFL);
  sigset_t interrupt;
  sigemptyset(&interrupt);
  sigaddset(&interrupt, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &interrupt, nullptr);
  raise(SIGINT);
  _exit(128 + SIGINT);  // Only if the signal could not end it.
}

}  // namespace tavrin::platform
