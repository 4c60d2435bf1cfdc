#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A peer's words, made safe to quote in an error.
namespace tavrin::identity {

inline constexpr std::size_t code_excerpt_bytes = 80;
inline constexpr std::size_t body_excerpt_bytes = 500;

/// A run of control characters, other than tab and line feed, becomes one "?". Text over the limit
/// is cut and ends in "…".
std::string sanitize_excerpt(std::string_view bytes, std::size_t limit = body_excerpt_bytes);

/// The same on one line.
std::string sanitize_bytes_excerpt(std::string_view bytes, std::size_t limit = body_excerpt_bytes);

}  // namespace tavrin::identity
