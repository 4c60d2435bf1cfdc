#pragma once

#include <utility>

#include "base/time.h"

namespace tavrin::link {

/// Decides when a quiet link gets a ping, and when it counts as lost.
class Heartbeat {
 public:
  enum class Action { None, Ping, Lost };

  Heartbeat(Duration interval, Instant now) : interval_(interval) { on_frame(now); }

  /// When to call `on_time` next.
  Instant deadline() const { return deadline_; }

  void on_frame(Instant now) {
    deadline_ = now + quiet_intervals * interval_;
    ping_outstanding_ = false;
  }

  Action on_time(Instant now) {
    if (now < deadline_) return Action::None;
    deadline_ = now + interval_;
    return std::exchange(ping_outstanding_, true) ? Action::Lost : Action::Ping;
  }

 private:
  static constexpr int quiet_intervals = 3;

  Duration interval_;
  Instant deadline_;
  bool ping_outstanding_ = false;
};

}  // namespace tavrin::link
