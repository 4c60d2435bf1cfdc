#pragma once

#include <optional>
#include <string_view>

namespace tavrin::identity {

/// Parts of the bytes that it was read from.
struct RequestHead {
  std::string_view method;
  std::string_view target;
  std::optional<std::string_view> host;  ///< Of the first such header, trimmed.
};

/// Reads an HTTP/1.0 or HTTP/1.1 request up to its empty line. None while more must come. Throws an
/// `Error` for bad syntax, more than 32 headers, or more than 8 KiB without an end.
std::optional<RequestHead> parse_request_head(std::string_view bytes);

}  // namespace tavrin::identity
