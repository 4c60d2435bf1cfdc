#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>

// The encodings of RFC 4648. Decoding is strict: it takes exactly what encoding gives.
namespace tavrin::inline base {

enum class Padding { With, Without };

std::string encode_base64(std::string_view bytes, Padding padding = Padding::With);
std::optional<std::string> decode_base64(std::string_view text, Padding padding = Padding::With);

/// Without padding.
std::string encode_base64url(std::string_view bytes);
std::optional<std::string> decode_base64url(std::string_view text);

/// Upper case, without padding.
std::string encode_base32(std::string_view bytes);

/// Written in lower case, read in either.
std::string encode_hex(std::string_view bytes);
std::optional<std::string> decode_hex(std::string_view text);

template <std::unsigned_integral T>
void append_big_endian(std::string& bytes, T value) {
  for (std::size_t i = sizeof(T); i-- > 0;) bytes += static_cast<char>(value >> (8 * i));
}

/// From the beginning of `bytes`, which holds at least `sizeof(T)` of them.
template <std::unsigned_integral T>
T read_big_endian(std::string_view bytes) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) {
    value = static_cast<T>(value << 8 | static_cast<unsigned char>(bytes[i]));
  }
  return value;
}

}  // namespace tavrin::inline base
