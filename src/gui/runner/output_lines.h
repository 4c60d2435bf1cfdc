#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "async/stream.h"

namespace tavrin::gui {

std::string strip_ansi_escapes(std::string_view line);

/// The line with the values of a sign-in address's one-time parameters (`state`, `nonce`, `code`)
/// shown as "[redacted]". Our children keep them off their own log, but not off their output.
std::string hide_sign_in_values(std::string_view line);

/// Turns a program's output into lines fit to show: valid text without line ends and terminal
/// escapes. What a line has beyond 64 KiB is dropped.
class OutputLines {
 public:
  explicit OutputLines(async::ByteReader& reader) : reader_(reader) {}

  /// None at the end of the stream, or when it fails.
  Task<std::optional<std::string>> next();

 private:
  Task<bool> refill();

  async::ByteReader& reader_;
  std::string buffer_ = std::string(8192, '\0');
  std::string_view unread_;
};

}  // namespace tavrin::gui
