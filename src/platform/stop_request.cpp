#include "platform/stop_request.h"

#include <thread>

#include "platform/thread_name.h"

namespace tavrin::platform {

void hear_stop_requests(std::function<void()> asked) {
  listen_for_stop_requests();
  // Blocked in the system, the thread can be neither woken nor joined; exit leaves it.
  std::thread([asked = std::move(asked)] {
    name_this_thread("tavrin-stop");
    wait_for_stop_request();
    asked();
  }).detach();
}

}  // namespace tavrin::platform
