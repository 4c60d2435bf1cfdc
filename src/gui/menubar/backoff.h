#pragma once

#include <algorithm>
#include <array>
#include <optional>

#include "base/time.h"

namespace tavrin::gui {

/// The waits between attempts at something that keeps failing.
class Backoff {
 public:
  /// Returns the wait.
  std::chrono::seconds schedule(Instant now) {
    constexpr std::array<std::chrono::seconds, 6> waits{2s, 5s, 15s, 30s, 60s, 300s};
    const std::chrono::seconds wait = waits.at(std::min(attempts_++, waits.size() - 1));
    due_at_ = now + wait;
    return wait;
  }

  std::size_t attempts() const { return attempts_; }
  bool is_scheduled() const { return due_at_.has_value(); }
  bool is_due(Instant now) const { return due_at_ && *due_at_ <= now; }

  /// Keeps the count.
  void unschedule() { due_at_.reset(); }

 private:
  std::size_t attempts_ = 0;
  std::optional<Instant> due_at_;
};

}  // namespace tavrin::gui
