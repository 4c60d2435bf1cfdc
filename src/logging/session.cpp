#include "logging/session.h"

#include "base/json.h"
#include "logging/redaction.h"

namespace tavrin::logging {

void LogSession::write_log_record(Level level, std::string_view target, std::string_view event,
                                  Json fields) {
  redact_field_value(fields, *registered_secrets());
  Json frame = record_frame(origin_, level, event);
  frame["target"] = target;
  std::string line = format_record(frame, std::move(fields));
  const std::scoped_lock lock(mutex_);
  append_locked(std::move(line));
}

bool LogSession::try_append(std::string line) {
  if (writer_ == std::this_thread::get_id()) return false;
  const std::unique_lock lock(mutex_, std::try_to_lock);
  if (lock) append_locked(std::move(line));
  return lock.owns_lock();
}

void LogSession::append_locked(std::string line) {
  writer_ = std::this_thread::get_id();
  try {
    file_.append_log_line(std::move(line));
  } catch (const IoError&) {
    // A full disk must not fail the work that is being logged.
  }
  writer_ = std::thread::id();
}

// Never destroyed: threads that exit does not join may still log.
LogState& log_state() {
  static auto* const state = new LogState;
  return *state;
}

}  // namespace tavrin::logging
