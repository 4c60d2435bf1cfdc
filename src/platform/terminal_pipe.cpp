#include "platform/terminal_pipe.h"

#include <algorithm>
#include <array>

#include "base/text.h"

namespace tavrin::platform {
namespace {

/// Removes a run of at least one character that `holds`, or fails.
bool skip_run(std::string_view& text, auto holds) {
  const auto end = std::ranges::find_if_not(text, holds);
  if (end == text.begin()) return false;
  text.remove_prefix(static_cast<std::size_t>(end - text.begin()));
  return true;
}

bool skip(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

bool is_hex_digit(char c) { return is_ascii_digit(c) || (c >= 'a' && c <= 'f'); }

}  // namespace

bool is_terminal_pipe_name(std::string_view name) {
  if (!skip(name, R"(\msys-)") && !skip(name, R"(\cygwin-)")) return false;
  if (!skip_run(name, is_hex_digit) || !skip(name, "-pty") || !skip_run(name, is_ascii_digit)) {
    return false;
  }
  // Newer releases add a suffix of their own, as in "-to-master-cyg".
  return std::ranges::any_of(std::array{"-from-master", "-to-master"}, [&](const char* end) {
    std::string_view rest = name;
    return skip(rest, end) && (rest.empty() || rest.starts_with('-'));
  });
}

}  // namespace tavrin::platform
