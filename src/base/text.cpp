/*
 * Checks, cuts, splits and quotes text that is meant to be UTF-8 but may hold invalid bytes.
 * first_character decodes one character or measures one invalid sequence, and for_each_character
 * walks a text with it; validation, counting, word splitting and quoting are built on these.
 * Functions that return string views point into the caller's text, which must outlive them, while
 * those that return strings make new ones.
 */
#include "base/text.h"

#include <algorithm>

#include <fmt/format.h>

namespace tavrin::inline base {
namespace {

constexpr std::string_view replacement_character = "\xEF\xBF\xBD";

struct Character {
  std::optional<char32_t> code;  ///< None for an invalid sequence.
  std::size_t size;
};

bool is_continuation(char byte) { return (byte & 0xC0) == 0x80; }

// Needs at least one byte. The size is at least 1 even for an invalid sequence, so loops that
// advance by it come to an end.
Character first_character(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1};
  // 0x80 to 0xBF cannot begin a character, 0xC0 and 0xC1 could only begin overlong forms, and
  // anything above 0xF4 would pass U+10FFFF.
  if (lead < 0xC2 || lead > 0xF4) return {std::nullopt, 1};

  const std::size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  // The second byte's range rules out overlong forms, surrogates and codes past U+10FFFF.
  unsigned low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
  unsigned high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
  // Keeps the payload of the lead byte: 5 bits for size 2, 4 for size 3, 3 for size 4. For E2 82
  // AC the code goes from 0x2 to 0x82 to 0x20AC.
  char32_t code = lead & (0x7FU >> size);
  for (std::size_t i = 1; i < size; ++i) {
    if (i == bytes.size()) return {std::nullopt, i};
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // The byte that does not fit is left out of the size, as it may begin a character: E2 82 41 is
    // an invalid sequence of 2 bytes, then an A.
    if (byte < low || byte > high) return {std::nullopt, i};
    code = code << 6 | (byte & 0x3FU);
    // The narrower range holds for the second byte alone.
    low = 0x80;
    high = 0xBF;
  }
  return {code, size};
}

/// Calls `visit` with each character's code and bytes.
void for_each_character(std::string_view text, auto visit) {
  while (!text.empty()) {
    const auto [code, size] = first_character(text);
    visit(code, text.substr(0, size));
    text.remove_prefix(size);
  }
}

// An invalid sequence is not white space, so trimming stops at it and it counts as part of a word.
bool is_white_space(std::optional<char32_t> code) {
  constexpr std::u32string_view others = U" \x85\xA0\x1680\x2028\x2029\x202F\x205F\x3000";
  return code && ((*code >= '\t' && *code <= '\r') || (*code >= 0x2000 && *code <= 0x200A) ||
                  others.contains(*code));
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// True for an empty text.
bool is_alnum_or(std::string_view text, std::string_view others) {
  return std::ranges::all_of(text, [&](char c) { return is_ascii_alnum(c) || others.contains(c); });
}

// A 0 in the shape stands for any digit and other characters for themselves, so 0000-00 fits
// 2024-01. The lengths must be equal.
bool has_shape(std::string_view text, std::string_view shape) {
  return std::ranges::equal(text, shape,
                            [](char c, char s) { return s == '0' ? is_ascii_digit(c) : c == s; });
}

std::string to_ascii_lower(std::string_view text) {
  std::string lower(text);
  std::ranges::transform(lower, lower.begin(), ascii_lower);
  return lower;
}

// Bytes outside A to Z must match exactly, so accented letters that differ in case are unequal.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

bool is_valid_utf8(std::string_view bytes) {
  bool valid = true;
  for_each_character(bytes, [&](auto code, auto) { valid = valid && code; });
  return valid;
}

std::string decode_lossy(std::string_view bytes) {
  std::string text;
  // A first estimate: an invalid sequence of one byte grows to the three bytes of the replacement.
  text.reserve(bytes.size());
  for_each_character(bytes,
                     [&](auto code, auto own) { text += code ? own : replacement_character; });
  return text;
}

std::size_t count_characters(std::string_view text) {
  std::size_t count = 0;
  for_each_character(text, [&](auto, auto) { ++count; });
  return count;
}

std::string_view first_bytes(std::string_view text, std::size_t max_bytes) {
  // Past this line text[max_bytes] exists. It is the first byte to be cut off, and while it
  // continues a character the cut moves back: for 61 C3 A9 and a limit of 2, it moves to 1 and
  // leaves 61.
  if (text.size() <= max_bytes) return text;
  while (max_bytes > 0 && is_continuation(text[max_bytes])) --max_bytes;
  return text.substr(0, max_bytes);
}

std::string_view last_bytes(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return text;
  // The cut may fall inside a character, whose remaining bytes are then dropped: for 61 C3 A9 and
  // a limit of 1, A9 goes too and the result is empty.
  text.remove_prefix(text.size() - max_bytes);
  while (!text.empty() && is_continuation(text.front())) text.remove_prefix(1);
  return text;
}

// An invalid sequence counts as one character, and a text with fewer characters than asked for
// comes back whole.
std::string_view first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (; count > 0 && end < text.size(); --count) end += first_character(text.substr(end)).size;
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string_view trim_start(std::string_view text) {
  while (!text.empty()) {
    const auto [code, size] = first_character(text);
    if (!is_white_space(code)) break;
    text.remove_prefix(size);
  }
  return text;
}

std::string_view trim_end(std::string_view text) {
  while (!text.empty()) {
    std::size_t start = text.size() - 1;
    while (start > 0 && is_continuation(text[start])) --start;
    const auto [code, size] = first_character(text.substr(start));
    // The sizes differ when stray continuation bytes follow the character found, as in a space and
    // then 0x80. Those bytes are not white space, so trimming stops.
    if (!is_white_space(code) || start + size != text.size()) break;
    text.remove_suffix(size);
  }
  return text;
}

// Gives one piece more than there are separators, so an empty text gives one empty piece, and
// neighbouring separators give an empty piece between them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (auto end = text.find(separator); end != text.npos; end = text.find(separator)) {
    pieces.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  pieces.push_back(text);
  return pieces;
}

std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  bool in_word = false;
  for_each_character(text, [&](auto code, std::string_view own) {
    const bool blank = is_white_space(code);
    // Stretches the last word over this character, which works because the two are adjacent in the
    // same text.
    if (!blank && in_word) words.back() = {words.back().begin(), own.end()};
    if (!blank && !in_word) words.push_back(own);
    in_word = !blank;
  });
  return words;
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines = split(text, '\n');
  // Leaves out the last piece, since no newline follows it and a carriage return at its end
  // belongs to the text.
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].ends_with('\r')) lines[i].remove_suffix(1);
  }
  // A final newline ends a line and begins no new one; an empty text has no lines. split returns
  // at least one piece, so back is valid.
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string result;
  // Goes from left to right and does not search what it has put in: replacing aa by b turns aaa
  // into ba. An empty from leaves the text as it is.
  for (auto at = text.find(from); !from.empty() && at != text.npos; at = text.find(from)) {
    result.append(text.substr(0, at)).append(to);
    text.remove_prefix(at + from.size());
  }
  return result.append(text);
}

std::string flatten_to_one_line(std::string_view text) {
  std::string line(text);
  // Replaces byte for byte, so a carriage return with a newline becomes two spaces.
  std::ranges::replace_if(line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
  return line;
}

std::string debug_quote(std::string_view text) {
  std::string quoted = "\"";
  for_each_character(text, [&](std::optional<char32_t> code, std::string_view own) {
    // The length is given because the list ends in a NUL, which would otherwise be taken for its
    // end.
    constexpr std::u32string_view special{U"\"\\\n\r\t\0", 6};
    if (!code) {
      quoted += replacement_character;
    } else if (const auto at = special.find(*code); at != special.npos) {
      // The two lists run in parallel: a tab is at index 4, where the second has t.
      quoted += {'\\', "\"\\nrt0"[at]};
    } else if (*code < ' ' || (*code >= 0x7F && *code <= 0x9F)) {
      quoted += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(*code));
    } else {
      quoted += own;
    }
  });
  return quoted + '"';
}

std::string debug_quote_list(const std::vector<std::string>& texts) {
  std::vector<std::string> quoted(texts.size());
  std::ranges::transform(texts, quoted.begin(), debug_quote);
  return fmt::format("[{}]", fmt::join(quoted, ", "));
}

}  // namespace tavrin::inline base
