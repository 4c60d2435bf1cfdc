/*
 * Writes the line that announces a serving share and reads the user back out of it, both from the
 * same two constants, so that a change to either reaches both.
 */
#include "share/ready_line.h"

#include <fmt/format.h>

#include "base/text.h"

namespace tavrin::share {
namespace {

constexpr std::string_view prefix = "[share] ready ";
constexpr std::string_view user_key = "user=";

}  // namespace

std::string ready_line(std::string_view user, std::uint16_t port) {
  return fmt::format("{}{}{} port={}", prefix, user_key, user, port);
}

std::optional<std::string_view> read_ready_user(std::string_view line) {
  if (!line.starts_with(prefix)) return std::nullopt;
  for (const std::string_view word : split_words(line.substr(prefix.size()))) {
    if (!word.starts_with(user_key)) continue;
    const std::string_view user = word.substr(user_key.size());
    // The first word with the key decides, so a bare `user=` gives none even if another follows.
    return user.empty() ? std::nullopt : std::optional(user);
  }
  return std::nullopt;
}

}  // namespace tavrin::share
