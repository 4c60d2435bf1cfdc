#pragma once

#include <charconv>
#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Text is UTF-8 in a std::string. So are plain bytes, where a name or a comment says so.
namespace tavrin::inline base {

constexpr bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
constexpr bool is_ascii_alnum(char c) { return is_ascii_digit(c) || is_ascii_letter(c); }
constexpr bool is_ascii_control(char c) { return (c >= 0 && c < ' ') || c == '\x7f'; }

/// Whether every byte is an ASCII letter, a digit or one of `others`. True of the empty text.
bool is_alnum_or(std::string_view text, std::string_view others);

/// Whether the text equals `shape`, in which "0" stands for any digit.
bool has_shape(std::string_view text, std::string_view shape);

std::string to_ascii_lower(std::string_view text);
bool equals_ignoring_case(std::string_view a, std::string_view b);

bool is_valid_utf8(std::string_view bytes);

/// Replaces each maximal invalid sequence by U+FFFD.
std::string decode_lossy(std::string_view bytes);

/// The number of characters; an invalid sequence counts as one.
std::size_t count_characters(std::string_view text);

/// The longest beginning, or ending, of at most `max_bytes` that splits no character.
std::string_view first_bytes(std::string_view text, std::size_t max_bytes);
std::string_view last_bytes(std::string_view text, std::size_t max_bytes);
std::string_view first_characters(std::string_view text, std::size_t count);

/// Without Unicode white space at either end, or at one.
std::string_view trim(std::string_view text);
std::string_view trim_start(std::string_view text);
std::string_view trim_end(std::string_view text);

/// Every piece, empty ones too: there is always at least one.
std::vector<std::string_view> split(std::string_view text, char separator);

/// The runs between Unicode white space.
std::vector<std::string_view> split_words(std::string_view text);

/// Lines without their "\n" or "\r\n". A final line end starts no further line.
std::vector<std::string_view> split_lines(std::string_view text);

std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

/// Each CR and LF becomes a space.
std::string flatten_to_one_line(std::string_view text);

/// In double quotes, with quotes, backslashes and control characters escaped.
std::string debug_quote(std::string_view text);

/// `["a", "b"]`
std::string debug_quote_list(const std::vector<std::string>& texts);

/// The whole text as a decimal number in range: no blanks, no "+", no other base.
template <std::integral T>
std::optional<T> parse_decimal(std::string_view text) {
  T value{};
  const char* const last = std::to_address(text.end());
  const auto [end, error] = std::from_chars(std::to_address(text.begin()), last, value);
  if (error != std::errc{} || end != last) return std::nullopt;
  return value;
}

}  // namespace tavrin::inline base
