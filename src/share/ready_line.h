#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The line by which the share tells the tray that it serves, and as which user the drive is mapped.
namespace tavrin::share {

/// "[share] ready user=<name> port=<port>"
std::string ready_line(std::string_view user, std::uint16_t port);

/// The user that a ready line names. None for any other line, and for an empty name.
std::optional<std::string_view> read_ready_user(std::string_view line);

}  // namespace tavrin::share
