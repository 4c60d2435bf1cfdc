/*
 * Splits an SSH destination into a host and an optional port. The first character picks the
 * reader: `[` means a bracketed IPv6 address, anything else a plain host. Either reader takes its
 * part off the front of the shared view, so that `parse_port` sees just the rest, which must be
 * empty or begin with a colon.
 */
#include "identity/profile/connect_target.h"

#include <algorithm>

#include "base/error.h"
#include "base/text.h"

namespace tavrin::identity {
namespace {

std::string_view take_ipv6_address(std::string_view& text) {
  const std::size_t end = text.find(']');
  if (end == text.npos) throw Error("the closing bracket is missing");
  const std::string_view address = text.substr(1, end - 1);
  if (std::ranges::count(address, ':') < 2 ||
      address.find_first_not_of("0123456789abcdefABCDEF:.") != address.npos) {
    throw Error("the brackets must hold an IPv6 address");
  }
  text.remove_prefix(end + 1);
  return address;
}

std::string_view take_host(std::string_view& text) {
  if (std::ranges::count(text, ':') > 1) {
    throw Error("expected host or host:port; write an IPv6 address in brackets, as in [::1]:22");
  }
  const std::string_view host = text.substr(0, text.find(':'));
  if (host.empty()) throw Error("the host is empty");
  if (!is_alnum_or(host, "._-") || host.starts_with('-')) {
    throw Error("a host may hold only letters, digits, '.', '_' and '-', and not begin with '-'");
  }
  text.remove_prefix(host.size());
  return host;
}

std::optional<std::uint16_t> parse_port(std::string_view suffix) {
  if (suffix.empty()) return std::nullopt;
  const auto port = parse_decimal<std::uint16_t>(suffix.substr(1));
  // `:0` is refused for its value. `[::1]22` leaves `22`, whose first character is skipped unseen,
  // so the missing colon has to be tested here as well.
  if (!suffix.starts_with(':') || port.value_or(0) == 0) {
    throw Error("the port must follow a colon and be a number from 1 to 65535");
  }
  return port;
}

}  // namespace

ConnectTarget parse_connect_target(std::string_view text) {
  const std::string_view host = text.starts_with('[') ? take_ipv6_address(text) : take_host(text);
  return {.host = std::string(host), .port = parse_port(text)};
}

}  // namespace tavrin::identity
