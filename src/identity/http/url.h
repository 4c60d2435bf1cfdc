#pragma once

#include <algorithm>
#include <string_view>

#include "base/text.h"

namespace tavrin::identity {

inline std::string_view without_trailing_slashes(std::string_view url) {
  return url.substr(0, url.find_last_not_of('/') + 1);
}

inline bool is_same_issuer(std::string_view a, std::string_view b) {
  return without_trailing_slashes(a) == without_trailing_slashes(b);
}

/// Whether it is http or https, and holds no blank, control character or double quote.
inline bool is_plain_web_url(std::string_view url) {
  const std::string lower = to_ascii_lower(url);
  return (lower.starts_with("http://") || lower.starts_with("https://")) &&
         std::ranges::none_of(url,
                              [](char c) { return is_ascii_control(c) || c == ' ' || c == '"'; });
}

}  // namespace tavrin::identity
