/*
 * Converts bytes to text and back with one pair of routines, encode and decode, which take the
 * alphabet as a parameter. Both shift their input through an accumulator, where held counts the
 * bits not yet written out. The public functions choose the alphabet and deal with padding and
 * letter case.
 */
#include "base/encoding.h"

#include <bit>

#include "base/text.h"

namespace tavrin::inline base {
namespace {

constexpr std::string_view base64 =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view base64url =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::string_view base32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr std::string_view base16 = "0123456789abcdef";

std::string encode(std::string_view bytes, std::string_view alphabet) {
  // The size must be a power of two: 64 symbols carry 6 bits each, 32 carry 5 and 16 carry 4.
  const int width = std::countr_zero(alphabet.size());
  std::string text;
  // With room for padding, so that growing leaves no stray copy of a secret.
  text.reserve(bytes.size() * 8 / width + 3);
  unsigned bits = 0;
  int held = 0;
  for (const char byte : bytes) {
    // Older bits may fall off the top, as just the lowest held bits still matter.
    bits = bits << 8 | static_cast<unsigned char>(byte);
    for (held += 8; held >= width; held -= width) {
      text += alphabet[(bits >> (held - width)) % alphabet.size()];
    }
  }
  // Zeros fill up the last symbol: the byte M gives T and leaves 01, which becomes 010000, so the
  // text is TQ.
  if (held > 0) text += alphabet[(bits << (width - held)) % alphabet.size()];
  return text;
}

std::optional<std::string> decode(std::string_view text, std::string_view alphabet) {
  const int width = std::countr_zero(alphabet.size());
  std::string bytes;
  bytes.reserve(text.size());
  unsigned bits = 0;
  int held = 0;
  for (const char symbol : text) {
    const std::size_t value = alphabet.find(symbol);
    if (value == alphabet.npos) return std::nullopt;
    bits = bits << width | static_cast<unsigned>(value);
    held += width;
    if (held >= 8) bytes += static_cast<char>(bits >> (held -= 8));
  }
  // Refuses a surplus symbol, and fill bits other than zero: TQ leaves 0000 and passes, TR leaves
  // 0001 and fails, and a lone T leaves 6 bits and fails.
  if (held >= width || bits % (1U << held) != 0) return std::nullopt;
  return bytes;
}

}  // namespace

std::string encode_base64(std::string_view bytes, Padding padding) {
  std::string text = encode(bytes, base64);
  while (padding == Padding::With && text.size() % 4 != 0) text += '=';
  return text;
}

std::optional<std::string> decode_base64(std::string_view text, Padding padding) {
  if (padding == Padding::With) {
    if (text.size() % 4 != 0) return std::nullopt;
    // A third = stays in the text, and decode refuses it as outside the alphabet.
    for (int i = 0; i < 2 && text.ends_with('='); ++i) text.remove_suffix(1);
  }
  return decode(text, base64);
}

std::string encode_base64url(std::string_view bytes) { return encode(bytes, base64url); }

std::optional<std::string> decode_base64url(std::string_view text) {
  return decode(text, base64url);
}

std::string encode_base32(std::string_view bytes) { return encode(bytes, base32); }

std::string encode_hex(std::string_view bytes) { return encode(bytes, base16); }

std::optional<std::string> decode_hex(std::string_view text) {
  return decode(to_ascii_lower(text), base16);
}

}  // namespace tavrin::inline base
