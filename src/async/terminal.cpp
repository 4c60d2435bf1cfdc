#include "async/terminal.h"

#include <csignal>

#include <boost/asio/signal_set.hpp>

#include "async/blocking.h"
#include "async/event.h"
#include "async/loop.h"
#include "base/text.h"
#include "platform/console.h"
#include "platform/stop_request.h"

namespace tavrin::async {

Task<std::optional<std::string>> read_input_line() {
  return run_unbounded([] { return platform::read_input_line(); });
}

Task<bool> confirm(std::string prompt) {
  platform::write_err(prompt);
  const std::string line = (co_await read_input_line()).value_or("");
  const std::string answer = to_ascii_lower(trim(line));
  co_return answer == "y" || answer == "yes";
}

Task<> stop_requested() {
  bool listening = true;
  try {
    platform::listen_for_stop_requests();
  } catch (const IoError&) {
    listening = false;
  }
  if (listening) co_return co_await run_unbounded([] { platform::wait_for_stop_request(); });
  // Then the parent kills us, as it would have without asking.
  const Event never;
  co_await never.wait();
}

struct Interrupt::State {
  boost::asio::signal_set signals{detail::Loop::current().io(), SIGINT};
  Event pressed;
};

Interrupt::Interrupt() : state_(std::make_shared<State>()) {
  state_->signals.async_wait([weak = std::weak_ptr(state_)](auto error, int) {
    if (const auto state = weak.lock(); state && !error) state->pressed.set();
  });
}

Interrupt::~Interrupt() = default;

Task<> Interrupt::wait() const { return state_->pressed.wait(); }

}  // namespace tavrin::async
