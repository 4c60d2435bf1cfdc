#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/json_fwd.h"
#include "base/path.h"
#include "platform/process.h"

namespace tavrin::logging {

struct LogOptions {
  std::optional<Path> log_file;
  std::string surface;
  bool no_log = false;
  /// Only a window falls back to the default directory.
  bool gui = false;
};

/// Call once, before there are other threads. Opens the session log if this process is to keep
/// one, switches the console's and the file's filter on, and has panics recorded. Throws an `Error`
/// only if `log_file` cannot be created; any other trouble just leaves the process without a log.
void init_logging(const LogOptions& options);

struct SessionHeader {
  std::string git_commit;
  /// Password values are hidden here.
  std::vector<std::string> argv;
};

/// The process's first record. `config` sums the enrollment up.
void write_session_header(const SessionHeader& header, const Json& config);

struct LogLocation {
  Path directory;
  /// Only for a log named with `--log-file`.
  std::optional<std::string> file_name;
};

/// None when this process keeps no session log.
std::optional<LogLocation> log_location();

/// Whether `--no-log` was given.
bool logging_switched_off();

std::optional<Path> default_log_dir();

/// Has a child of this executable write into our directory, under our session id.
void pass_log_env_to_child(platform::Command& command);

/// Returns once no record is in the middle of being appended.
void log_writer_barrier();

}  // namespace tavrin::logging
