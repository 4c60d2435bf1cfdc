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

ClientGate::Verdict ClientGate::speak(Id id, Instant spoke, Instant now) {
  std::erase(waiting_, id);
  if (served_.size() < limits_.served) return serve(id, now);

  auto idlest = served_.end();
  Instant closable = Instant::max();
  for (auto client = served_.begin(); client != served_.end(); ++client) {
    const auto& [since, moved, signed_in] = client->second;
    if (signed_in) continue;
    if (now < since + limits_.grace) {
      closable = std::min(closable, since + limits_.grace);
    } else if (idlest == served_.end() || moved < idlest->second.moved) {
      idlest = client;
    }
  }
  if (idlest != served_.end()) {
    const Id closed = idlest->first;
    served_.erase(idlest);
    std::optional<std::string> line =
        once(closing_idle_, fmt::format("[share] {} clients are being served; closing the longest "
                                        "idle that has not signed in to make room",
                                        limits_.served));
    Verdict verdict = serve(id, now);
    closing_idle_ = true;
    verdict.closed = closed;
    verdict.line = std::move(line);
    return verdict;
  }
  const Instant given_up = spoke + limits_.grace;
  if (now < given_up && (queued_.contains(id) || queued_.size() < limits_.waiting)) {
    queued_.insert(id);
    return {.served = false, .ask_again = std::min(closable, given_up)};
  }
  queued_.erase(id);
  return {.served = false,
          .line = once(refusing_, fmt::format("[share] {} clients are being served; refusing more",
                                              limits_.served))};
}

ClientGate::Verdict ClientGate::serve(Id id, Instant now) {
  queued_.erase(id);
  served_.emplace(id, Served{.since = now, .moved = now});
  refusing_ = making_room_ = timing_out_ = closing_idle_ = false;
  return {.served = true};
}

void ClientGate::moved(Id id, Instant now) {
  if (const auto client = served_.find(id); client != served_.end()) client->second.moved = now;
}

bool ClientGate::sign_in_changed(Id id, bool signed_in) {
  const auto client = served_.find(id);
  if (client == served_.end() || client->second.signed_in == signed_in) return false;
  client->second.signed_in = signed_in;
  return !signed_in && !queued_.empty();
}

void ClientGate::hang_up(Id id) {
  std::erase(waiting_, id);
  queued_.erase(id);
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
