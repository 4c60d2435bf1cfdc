#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/path.h"
#include "platform/files.h"

namespace tavrin::logging {

/// One process's log, continued in a new segment after each MiB. No existing file is ever opened.
class LogFile {
 public:
  /// These two throw an `IoError`.
  static LogFile open_session_log_file(const Path& directory, std::string_view surface);
  static LogFile open_named_log_file(const Path& path);

  /// Adds the line feed. Throws an `IoError`.
  void append_log_line(std::string line);

 private:
  enum class Kind { Session, Named };

  LogFile(Kind kind, Path stem);
  Path segment_path(std::uint32_t segment) const;
  void try_to_rotate();

  Kind kind_;
  Path stem_;
  platform::File file_;
  std::uint32_t segment_ = 0;
  std::uint64_t segment_size_ = 0;
};

/// Removes a file by first renaming it, which only one process can do, and none while its writer
/// has it open. Returns whether it is gone.
bool claim_and_remove(const Path& path);

}  // namespace tavrin::logging
