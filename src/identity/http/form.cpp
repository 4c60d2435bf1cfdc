/*
 * Writes and reads form-encoded pairs, treating their text as possibly secret: buffers are
 * reserved at full size, and the scratch copy is wiped. Escaping works on single bytes, and UTF-8
 * matters only once a name or value is unescaped in full.
 */
#include "identity/http/form.h"

#include <algorithm>
#include <iterator>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/secret.h"
#include "base/text.h"

namespace tavrin::identity {
namespace {

void append_escaped(std::string& form, std::string_view text) {
  for (const char c : text) {
    if (is_alnum_or({&c, 1}, "*-._")) {
      form += c;
    } else if (c == ' ') {
      form += '+';
    } else {
      // The cast keeps bytes from 0x80 up from being formatted as negative numbers; "é" in UTF-8
      // gives "%C3%A9".
      fmt::format_to(std::back_inserter(form), "%{:02X}", static_cast<unsigned char>(c));
    }
  }
}

/// Leaves no copy behind, as the text may be a code.
std::string unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  while (!text.empty()) {
    // An escape needs two more characters. In "%4" at the end, or in "%zz", the "%" is taken as it
    // is and reading goes on right after it.
    const bool may_be_escape = text.starts_with('%') && text.size() >= 3;
    const auto escaped = may_be_escape ? decode_hex(text.substr(1, 2)) : std::nullopt;
    bytes += escaped ? escaped->front() : text.starts_with('+') ? ' ' : text.front();
    text.remove_prefix(escaped ? 3 : 1);
  }
  // Decoded only now, because one character may be spread over several escapes.
  std::string decoded = decode_lossy(bytes);
  wipe(bytes);
  return decoded;
}

}  // namespace

std::string encode_form(std::span<const FormPair> pairs) {
  // Growing would leave copies of the secrets in it behind.
  std::size_t most = 0;
  // At worst each byte takes three, plus "=" and "&". The pair "a" and "b c" reserves 3 * 4 + 2 =
  // 14 bytes and uses 5, "a=b+c".
  for (const auto& [name, value] : pairs) most += 3 * (name.size() + value.size()) + 2;
  std::string form;
  form.reserve(most);
  for (const auto& [name, value] : pairs) {
    if (!form.empty()) form += '&';
    append_escaped(form, name);
    form += '=';
    append_escaped(form, value);
  }
  return form;
}

std::vector<std::pair<std::string, std::string>> decode_form(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const std::string_view piece : split(text, '&')) {
    if (piece.empty()) continue;
    const std::string_view name = piece.substr(0, piece.find('='));
    // Without a "=" the name is the whole piece, and one past it would make `substr` throw, so the
    // start is held to the end and the value is empty. "a=b=c" gives "a" and "b=c".
    const std::string_view value = piece.substr(std::min(name.size() + 1, piece.size()));
    pairs.emplace_back(unescape(name), unescape(value));
  }
  return pairs;
}

}  // namespace tavrin::identity
