#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::identity {

/// Where to reach an SSH server.
struct ConnectTarget {
  std::string host;  ///< An IPv6 address has no brackets.
  std::optional<std::uint16_t> port;

  bool operator==(const ConnectTarget&) const = default;
};

/// "host" or "host:port", with an IPv6 address in brackets. Throws an `Error` that gives the
/// reason.
ConnectTarget parse_connect_target(std::string_view text);

}  // namespace tavrin::identity
