#include "link/transport/carrier.h"

#include <array>

#include "async/race.h"
#include "base/text.h"
#include "link/error.h"

namespace tavrin::link {
namespace {

constexpr std::size_t max_tail_bytes = 8192;

// An ssh that is failing may close its output a moment before it has said why.
constexpr Duration time_to_say_why = 250ms;
constexpr Duration tail_limit = 2s;

async::Child spawn_link_carrier(const platform::Command& command) {
  try {
    return async::Child(command);
  } catch (const IoError& error) {
    throw StubError::transport(fmt::format("spawn link carrier: {}", error));
  }
}

}  // namespace

LinkCarrier::LinkCarrier(CarrierCommand command)
    : known_hosts_(std::move(command.known_hosts)),
      child_(spawn_link_carrier(command.command)),
      tail_task_(async::spawn(keep_stderr_tail())) {}

Task<std::string> LinkCarrier::last_words() {
  child_.input.reset();
  co_await async::with_timeout(time_to_say_why, tail_task_.finished());
  child_.kill();
  co_await async::with_timeout(tail_limit - time_to_say_why, tail_task_.finished());
  co_return std::string(trim(decode_lossy(tail_)));
}

Task<> LinkCarrier::keep_stderr_tail() {
  std::array<char, 4096> chunk;
  try {
    while (const std::size_t size = co_await child_.error->read_some(chunk)) {
      tail_.append(chunk.data(), size);
      if (tail_.size() > max_tail_bytes) tail_.erase(0, tail_.size() - max_tail_bytes);
    }
  } catch (const IoError&) {
    // What has been read is all that there is.
  }
}

}  // namespace tavrin::link
