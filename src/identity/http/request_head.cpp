/*
 * Parses the head of an HTTP/1 request from the bytes received so far. No state is kept between
 * calls, so the caller passes everything from the start again until the blank line has come.
 * Finished lines are checked on each call, and a bad one throws without waiting for the rest.
 */
#include "identity/http/request_head.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace tavrin::identity {
namespace {

constexpr std::size_t max_unfinished_bytes = 8192;
constexpr int max_headers = 32;

void require(bool well_formed) {
  if (!well_formed) throw Error("malformed request head");
}

bool is_token(std::string_view text) {
  return !text.empty() && is_alnum_or(text, "!#$%&'*+-.^_`|~");
}

RequestHead parse_request_line(std::string_view line) {
  const auto words = split(line, ' ');
  require(words.size() == 3 && is_token(words[0]) && !words[1].empty() &&
          std::ranges::none_of(words[1], is_ascii_control) &&
          (words[2] == "HTTP/1.1" || words[2] == "HTTP/1.0"));
  return {.method = words[0], .target = words[1]};
}

void read_header(std::string_view line, RequestHead& head) {
  const std::string_view name = line.substr(0, line.find(':'));
  // Without a colon the name is the whole line, which the size comparison catches. A space is no
  // token character, so "Host : x" and a continuation line that starts with a space are refused.
  require(name.size() < line.size() && is_token(name) &&
          std::ranges::none_of(line, [](char c) { return is_ascii_control(c) && c != '\t'; }));
  if (!head.host && equals_ignoring_case(name, "host")) {
    head.host = trim(line.substr(name.size() + 1));
  }
}

}  // namespace

std::optional<RequestHead> parse_request_head(std::string_view bytes) {
  std::optional<RequestHead> head;
  int headers = 0;
  // Without a line feed `rfind` gives npos, and adding 1 wraps to 0, so no line is read yet. An
  // unfinished last line is likewise left for a later call.
  const std::string_view whole_lines = bytes.substr(0, bytes.rfind('\n') + 1);
  for (const std::string_view line : split_lines(whole_lines)) {
    if (line.empty()) {
      // Blank lines before the request line are skipped; the first one after it ends the head.
      if (head) return head;
    } else if (!head) {
      head = parse_request_line(line);
    } else {
      require(++headers <= max_headers);
      read_header(line, *head);
    }
  }
  // Applies only while the blank line is missing; a finished head has returned above, however many
  // bytes follow it.
  require(bytes.size() <= max_unfinished_bytes);
  return std::nullopt;
}

}  // namespace tavrin::identity
