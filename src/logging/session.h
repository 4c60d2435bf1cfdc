#pragma once

// The process-wide state of the log. Only logging/ includes this.

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "logging/filter.h"
#include "logging/log_file.h"
#include "logging/record.h"
#include "logging/setup.h"

namespace tavrin::logging {

class LogSession {
 public:
  LogSession(Origin origin, LogLocation location, LogFile file)
      : origin_(std::move(origin)), location_(std::move(location)), file_(std::move(file)) {}

  const Origin& origin() const { return origin_; }
  const LogLocation& location() const { return location_; }

  /// `fields` is an object.
  void write_log_record(Level level, std::string_view target, std::string_view event, Json fields);

  /// False if that would have to wait, perhaps for this very thread.
  bool try_append(std::string line);

  void wait_for_writer() { const std::scoped_lock lock(mutex_); }

 private:
  void append_locked(std::string line);

  Origin origin_;
  LogLocation location_;
  std::mutex mutex_;
  std::atomic<std::thread::id> writer_;
  LogFile file_;
};

/// Set by `init_logging` and unchanged afterwards.
struct LogState {
  bool no_log = false;
  bool styled_console = false;
  Filter console_filter;
  Filter file_filter;
  std::unique_ptr<LogSession> session;
};

LogState& log_state();

void install_panic_hook();

}  // namespace tavrin::logging
