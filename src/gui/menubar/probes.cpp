/*
 * Keeps at most one status probe pending, knows its answer by the run's id, and times the retries:
 * a backoff for ordinary failures, a fixed short wait just after login.
 */
#include "gui/menubar/probes.h"

#include "logging/log.h"

namespace tavrin::gui {
namespace {

constexpr Duration startup_window = 60s;
constexpr Duration startup_retry_wait = 3s;

}  // namespace

void Probes::start() {
  if (!pending_) pending_ = host_.start_probe();
}

bool Probes::accept(RunId run) {
  if (pending_ != run) return false;
  pending_.reset();
  return true;
}

void Probes::schedule_retry() {
  // A retry still ahead stays as it is, so further failures do not postpone it.
  if (retry_.is_scheduled() && !retry_is_due()) return;
  const std::chrono::seconds delay = retry_.schedule(host_.now());
  logging::emit_info_record(menubar_log_target, "probe_retry_scheduled",
                            {{"attempt", retry_.attempts()}, {"delay_secs", delay.count()}});
}

void Probes::schedule_startup_retry() {
  // Only the first failure opens the window; later ones do not extend it.
  if (!startup_window_ends_) startup_window_ends_ = host_.now() + startup_window;
  next_probe_at_ = host_.now() + startup_retry_wait;
}

bool Probes::take_due_startup_retry() {
  if (!next_probe_at_ || host_.now() < *next_probe_at_) return false;
  // Used up even when the window has closed, so each scheduled retry is taken once.
  next_probe_at_.reset();
  return host_.now() < *startup_window_ends_;
}

}  // namespace tavrin::gui
