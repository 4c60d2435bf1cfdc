#include "platform/stop_request.h"

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

#include "platform/linux/syscall.h"

namespace tavrin::platform {
namespace {

// The handler may only write, so a pipe carries the request to the waiting thread.
int request_pipe[2] = {-1, -1};

void note_request(int /*signal*/) {
  const char byte = 1;
  [[maybe_unused]] const auto written = write(request_pipe[1], &byte, 1);
}

}  // namespace

bool ask_to_stop(std::uint32_t process_id) {
  return kill(static_cast<pid_t>(process_id), SIGTERM) == 0;
}

void listen_for_stop_requests() {
  check(pipe2(request_pipe, O_CLOEXEC));
  struct sigaction action{};
  action.sa_handler = note_request;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  check(sigaction(SIGTERM, &action, nullptr));
}

void wait_for_stop_request() {
  char byte = 0;
  while (uninterrupted([&] { return read(request_pipe[0], &byte, 1); }) != 1) {
    // A failed read would return at once again; nothing can end the wait but the signal.
    pause();
  }
}

}  // namespace tavrin::platform
