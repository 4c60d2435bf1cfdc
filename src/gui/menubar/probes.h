#pragma once

#include "gui/menubar/backoff.h"
#include "gui/menubar/host.h"

namespace tavrin::gui {

/// The one status probe that counts, and when to try again after one has failed.
class Probes {
 public:
  explicit Probes(Host& host) : host_(host) {}

  /// Unless one is pending.
  void start();
  bool is_pending() const { return pending_.has_value(); }

  /// Its answer will be ignored.
  void drop() { pending_.reset(); }

  /// Whether this is the answer that was waited for.
  bool accept(RunId run);

  void schedule_retry();
  bool retry_is_due() const { return retry_.is_due(host_.now()); }
  void unschedule_retry() { retry_.unschedule(); }
  void forget_failures() { retry_ = {}; }

  /// Right after login the network may not be up yet, so for a while failures are retried quickly.
  void schedule_startup_retry();
  bool take_due_startup_retry();
  void end_startup() { next_probe_at_.reset(); }

 private:
  Host& host_;
  std::optional<RunId> pending_;
  Backoff retry_;
  std::optional<Instant> next_probe_at_;
  std::optional<Instant> startup_window_ends_;
};

}  // namespace tavrin::gui
