#include "gui/runner/output_lines.h"

#include <algorithm>
#include <array>

#include "base/error.h"
#include "base/text.h"

namespace tavrin::gui {
namespace {

constexpr char escape = '\x1b';
constexpr std::size_t max_line_bytes = 65536;

std::string_view after_first_character(std::string_view text) {
  return text.substr(first_characters(text, 1).size());
}

/// It ends with BEL or with ESC and a backslash.
std::string_view after_system_command(std::string_view text) {
  while (!text.empty()) {
    if (text.starts_with('\a')) return text.substr(1);
    if (text.starts_with("\x1b\\")) return text.substr(2);
    text = after_first_character(text.starts_with(escape) ? text.substr(1) : text);
  }
  return text;
}

std::string_view after_control_sequence(std::string_view text) {
  const auto* last = std::ranges::find_if(text, [](char c) { return c >= '@' && c <= '~'; });
  return after_first_character({last, text.end()});
}

/// `text` is what follows an ESC.
std::string_view after_sequence(std::string_view text) {
  if (text.starts_with(']')) return after_system_command(text.substr(1));
  if (text.starts_with('[')) return after_control_sequence(text.substr(1));
  return after_first_character(text);
}

std::string clean(std::string_view line) {
  return strip_ansi_escapes(decode_lossy(line.substr(0, line.find_last_not_of('\r') + 1)));
}

bool ends_value(char c) { return std::string_view("&#\"' \t").contains(c); }

}  // namespace

std::string hide_sign_in_values(std::string_view line) {
  constexpr std::array<std::string_view, 3> names{"state=", "nonce=", "code="};
  std::string hidden;
  while (!line.empty()) {
    const std::size_t next = line.find_first_of("?&");
    hidden += line.substr(0, next == std::string_view::npos ? line.size() : next + 1);
    if (next == std::string_view::npos) break;
    line.remove_prefix(next + 1);
    for (const std::string_view name : names) {
      if (!line.starts_with(name)) continue;
      hidden += name;
      hidden += "[redacted]";
      line.remove_prefix(name.size());
      line.remove_prefix(std::ranges::find_if(line, ends_value) - line.begin());
    }
  }
  return hidden;
}

std::string strip_ansi_escapes(std::string_view line) {
  std::string plain;
  for (std::size_t at = line.find(escape); at != line.npos; at = line.find(escape)) {
    plain += line.substr(0, at);
    line = after_sequence(line.substr(at + 1));
  }
  return plain.append(line);
}

Task<std::optional<std::string>> OutputLines::next() {
  std::string line;
  while (!unread_.empty() || co_await refill()) {
    const std::size_t end = unread_.find('\n');
    line += unread_.substr(0, std::min(end, max_line_bytes - line.size()));
    unread_.remove_prefix(end == unread_.npos ? unread_.size() : end + 1);
    if (end != unread_.npos) co_return clean(line);
  }
  if (line.empty()) co_return std::nullopt;
  co_return clean(line);
}

Task<bool> OutputLines::refill() {
  try {
    unread_ = {buffer_.data(), co_await reader_.read_some(buffer_)};
  } catch (const IoError&) {
    // What the program printed so far still counts, and its exit is reported by other means.
  }
  co_return !unread_.empty();
}

}  // namespace tavrin::gui
