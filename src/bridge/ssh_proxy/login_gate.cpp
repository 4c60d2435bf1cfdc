#include "bridge/ssh_proxy/login_gate.h"

#include <chrono>
#include <utility>

#include <fmt/format.h>

namespace tavrin::bridge {
namespace {

long long seconds(Duration duration) {
  return std::chrono::duration_cast<std::chrono::seconds>(duration).count();
}

}  // namespace

LoginGate::Arrival LoginGate::arrive(Instant now) {
  Arrival arrival{.id = next_id_++};
  if (waiting_.size() >= limits_.waiting) {
    if (!std::exchange(closing_, true)) {
      arrival.line = fmt::format(
          "[ssh-proxy] {} connections are waiting to log in; closing the oldest to make room",
          waiting_.size());
    }
    arrival.closed = waiting_.begin()->first;
    waiting_.erase(waiting_.begin());
  } else {
    closing_ = false;
  }
  waiting_.emplace(arrival.id, Stranger{.arrived = now});
  return arrival;
}

void LoginGate::offered(Id id) {
  if (const auto stranger = waiting_.find(id); stranger != waiting_.end()) {
    stranger->second.offered = true;
  }
}

std::optional<Instant> LoginGate::deadline(Id id) const {
  const auto stranger = waiting_.find(id);
  if (stranger == waiting_.end()) return std::nullopt;
  const auto& [arrived, offered] = stranger->second;
  return arrived + (offered ? limits_.login : limits_.offer);
}

std::optional<std::string> LoginGate::overdue(Id id, Instant now) const {
  const auto stranger = waiting_.find(id);
  if (stranger == waiting_.end()) return std::nullopt;
  const auto& [arrived, offered] = stranger->second;
  if (!offered && now >= arrived + limits_.offer) {
    return fmt::format("no key exchange within {} seconds", seconds(limits_.offer));
  }
  if (now >= arrived + limits_.login) {
    return fmt::format("no login within {} seconds", seconds(limits_.login));
  }
  return std::nullopt;
}

}  // namespace tavrin::bridge
