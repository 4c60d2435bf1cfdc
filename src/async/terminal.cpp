#include "async/terminal.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "async/blocking.h"
#include "async/event.h"
#include "async/loop.h"
#include "async/runtime.h"
#include "async/timer.h"
#include "base/text.h"
#include "platform/console.h"
#include "platform/stop_request.h"
#include "platform/thread_name.h"

namespace tavrin::async {
namespace {

/// A read of standard input that goes on while nobody waits for it, such as after an abandoned
/// prompt; its line then goes to the next prompt instead of being lost.
struct InputRead {
  std::optional<std::string> line;
  std::exception_ptr failure;
  Event done;
};

// Only the thread of the process's runtime asks, so it needs no lock.
std::shared_ptr<InputRead>& pending_read() {
  static std::shared_ptr<InputRead> read;
  return read;
}

/// Every `Interrupt` that exists. Only the thread of the process's runtime asks.
std::vector<std::weak_ptr<Interrupt::State>>& interrupts() {
  static std::vector<std::weak_ptr<Interrupt::State>> states;
  return states;
}

/// Where the thread that hears Ctrl-C reports it: the runtime that waits for it, if any yet.
struct Listener {
  std::mutex mutex;
  bool heard = false;
  bool pressed = false;
  std::optional<Mailbox> mailbox;
};

/// Never destroyed, since its thread may hear a press after the exit has begun.
Listener& ctrl_c_listener() {
  static Listener& listener = *new Listener;
  return listener;
}

/// Only the thread of the runtime that waits for Ctrl-C asks.
Event& ctrl_c_pressed() {
  static Event pressed;
  return pressed;
}

void start_reading(const std::shared_ptr<InputRead>& read) {
  // Blocked in the system, the thread can be neither woken nor joined; exit leaves it.
  std::thread([read, mailbox = mailbox()] {
    platform::name_this_thread("tavrin-stdin");
    std::optional<std::string> line;
    std::exception_ptr failure;
    try {
      line = platform::read_input_line();
    } catch (...) {
      failure = std::current_exception();
    }
    mailbox.post([read, line = std::move(line), failure]() mutable {
      read->line = std::move(line);
      read->failure = failure;
      read->done.set();
    });
  }).detach();
}

}  // namespace

Task<std::optional<std::string>> read_input_line() {
  std::shared_ptr<InputRead>& pending = pending_read();
  while (true) {
    if (!pending) {
      pending = std::make_shared<InputRead>();
      start_reading(pending);
    }
    const std::shared_ptr<InputRead> read = pending;
    co_await read->done.wait();
    if (pending != read) continue;  // Another caller has taken this line.
    pending.reset();
    if (read->failure) std::rethrow_exception(read->failure);
    co_return std::move(read->line);
  }
}

Task<bool> confirm(std::string prompt) {
  platform::write_err(prompt);
  const std::string line = (co_await read_input_line()).value_or("");
  const std::string answer = to_ascii_lower(trim(line));
  co_return answer == "y" || answer == "yes";
}

/// Only the thread that starts the command asks.
bool& listening_for_stop_requests() {
  static bool listening = false;
  return listening;
}

void listen_for_stop_requests() {
  if (listening_for_stop_requests()) return;
  try {
    platform::listen_for_stop_requests();
    listening_for_stop_requests() = true;
  } catch (const IoError&) {
    // Then the parent kills us, as it would have without asking.
  }
}

Task<> stop_requested() {
  if (!listening_for_stop_requests()) co_await forever();
  co_await run_unbounded([] { platform::wait_for_stop_request(); });
}

void hear_ctrl_c() {
  Listener& listener = ctrl_c_listener();
  const std::scoped_lock lock(listener.mutex);
  if (listener.heard) return;
  try {
    platform::hear_ctrl_c([&listener] {
      const std::scoped_lock posting(listener.mutex);
      listener.pressed = true;
      if (listener.mailbox) listener.mailbox->post([] { ctrl_c_pressed().set(); });
    });
    listener.heard = true;
  } catch (const IoError&) {
    // Then Ctrl-C ends the process, as it would have without us.
  }
}

Task<> ctrl_c() {
  {
    Listener& listener = ctrl_c_listener();
    const std::scoped_lock lock(listener.mutex);
    if (listener.pressed) co_return;
    listener.mailbox = mailbox();
  }
  co_await ctrl_c_pressed().wait();
}

bool heeding_stops() {
  Listener& listener = ctrl_c_listener();
  const std::scoped_lock lock(listener.mutex);
  return listener.heard;
}

struct Interrupt::State {
  Event pressed;
  std::shared_ptr<Event> gone = std::make_shared<Event>();

  ~State() { gone->set(); }
};

Interrupt::Interrupt() : state_(std::make_shared<State>()) {
  std::erase_if(interrupts(), [](const auto& state) { return state.expired(); });
  interrupts().emplace_back(state_);
}

Interrupt::~Interrupt() = default;

Task<> Interrupt::wait() const { return state_->pressed.wait(); }

Task<> interrupt() {
  while (true) {
    std::vector<std::shared_ptr<Event>> heard;
    for (const auto& weak : interrupts()) {
      if (const auto state = weak.lock()) {
        state->pressed.set();
        heard.push_back(state->gone);
      }
    }
    if (heard.empty()) co_return;
    for (const auto& gone : heard) co_await gone->wait();
  }
}

}  // namespace tavrin::async
