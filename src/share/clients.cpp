#include "share/clients.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace tavrin::share {

ClientGate::Arrival ClientGate::arrive() {
  Arrival arrival{.id = next_id_++};
  if (waiting_.size() >= limits_.waiting) {
    arrival.closed = waiting_.front();
    waiting_.pop_front();
    arrival.line =
        once(making_room_, fmt::format("[share] {} connections have sent nothing yet; closing the "
                                       "oldest to make room",
                                       limits_.waiting));
  }
  waiting_.push_back(arrival.id);
  return arrival;
}

ClientGate::Verdict ClientGate::speak(Id id) {
  std::erase(waiting_, id);
  if (served_.size() >= limits_.served) {
    return {
        .served = false,
        .line = once(refusing_, fmt::format("[share] {} clients are being served; refusing more",
                                            limits_.served))};
  }
  served_.insert(id);
  refusing_ = making_room_ = timing_out_ = false;
  return {.served = true};
}

std::optional<std::string> ClientGate::time_out(Id id) {
  std::erase(waiting_, id);
  return once(timing_out_,
              fmt::format("[share] closing connections that send nothing within {} seconds",
                          std::chrono::duration_cast<std::chrono::seconds>(limits_.grace).count()));
}

std::optional<std::string> ClientGate::once(bool& reported, std::string line) {
  if (std::exchange(reported, true)) return std::nullopt;
  return line;
}

}  // namespace tavrin::share
