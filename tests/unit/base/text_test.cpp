/*
 * Pins down the text, encoding and time helpers with literal inputs and results. Decoders and
 * parsers answer bad input with an empty optional, while lossy decoding substitutes replacement
 * characters. Many inputs sit on a boundary, such as a byte limit that falls inside a character or
 * a fraction that rounding would change.
 */
#include "base/text.h"

#include "base/encoding.h"
#include "base/time.h"
#include "support/support.h"

namespace tavrin {
namespace {

using testing::ElementsAre;

TEST(Text, EachMaximalInvalidSequenceBecomesOneReplacement) {
  // A cut-off but so far valid prefix, such as `E2 82`, gives one replacement. Bytes that cannot
  // begin a valid sequence together give one each: two for `C0 AF`, three for the surrogate `ED A0
  // 80`, four for `F4 90 80 80`, which lies beyond U+10FFFF.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"é€😀", "é€😀"},        {"a\xE2\x82z", "a�z"},        {"\xC0\xAF", "��"},
      {"\xED\xA0\x80", "���"}, {"\xF4\x90\x80\x80", "����"}, {"\xF0\x9F\x98", "�"}};
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(decode_lossy(bytes), text);
    // Decoding leaves valid input unchanged, so equality with the expected text doubles as the
    // expected validity.
    EXPECT_EQ(is_valid_utf8(bytes), bytes == text);
  }
}

TEST(Text, CutsAndSplitsRespectCharacters) {
  // `€` takes three bytes, so with `a` or `b` it would need four; a limit of 3 drops it whole.
  EXPECT_EQ(first_bytes("a€b", 3), "a");
  EXPECT_EQ(last_bytes("a€b", 3), "b");
  EXPECT_EQ(first_characters("a€b", 2), "a€");
  EXPECT_EQ(trim("\u00A0\t à \u3000\n"), "à");
  EXPECT_THAT(split_words(" a\u2003bé  c"), ElementsAre("a", "bé", "c"));
  // A `\r` is removed only as part of `\r\n`; the final one has no newline after it and stays.
  EXPECT_THAT(split_lines("a\r\n\nb\r"), ElementsAre("a", "", "b\r"));
  EXPECT_EQ(debug_quote("é\"\\\n\x1b"), R"("é\"\\\n\u{1b}")");
}

TEST(Encoding, MatchesTheStandardAndTakesNothingElse) {
  EXPECT_EQ(encode_base64("foob"), "Zm9vYg==");
  EXPECT_EQ(encode_base64url("\xFB\xFF"), "-_8");
  EXPECT_EQ(encode_base32("foobar"), "MZXW6YTBOI");
  EXPECT_EQ(encode_hex("\x01\xAB"), "01ab");
  EXPECT_EQ(decode_base64("Zm9vYg=="), "foob");
  EXPECT_EQ(decode_hex("01aB"), "\x01\xAB");
  // `Yh==` fails because one byte uses 8 of the 12 bits and the leftover four must be zero: `g` is
  // 32, but `h` is 33. The text with a newline is eight characters long, so a length check alone
  // would let it through.
  for (const auto* bad : {"Zm9vYg", "Zm9vYh==", "Zm9v\nYg=", "Z===", "====", "-_8="}) {
    EXPECT_EQ(decode_base64(bad), std::nullopt) << bad;
  }
  EXPECT_EQ(decode_hex("010"), std::nullopt);
}

TEST(Time, Rfc3339) {
  const WallTime time = *parse_rfc3339("2025-03-01T17:05:00.2509+01:00");
  const auto whole = std::chrono::floor<std::chrono::seconds>(time);
  // The fraction .2509 is cut to .250, not rounded to .251.
  EXPECT_EQ(format_rfc3339_millis(time), "2025-03-01T16:05:00.250Z");
  EXPECT_EQ(format_rfc3339(whole, -210min), "2025-03-01T12:35:00-03:30");
  EXPECT_EQ(format_rfc3339(whole, 0min, time - whole), "2025-03-01T16:05:00.250900+00:00");
  // A 64-bit nanosecond count since 1970 runs out in 2262; a wrapped result would compare as
  // earlier.
  EXPECT_GT(parse_rfc3339("9999-12-31T23:59:59Z"), time);
  for (const auto* bad :
       {"", "2025-02-29T00:00:00Z", "2025-03-01T00:00:00", "2025-03-01T00:00:00.Z"}) {
    EXPECT_EQ(parse_rfc3339(bad), std::nullopt) << bad;
  }
}

TEST(Time, ShortDurations) {
  EXPECT_EQ(format_short_duration(300s), "300s");
  EXPECT_EQ(format_short_duration(1050ms), "1.05s");
  EXPECT_EQ(format_short_duration(200ms), "200ms");
  EXPECT_EQ(format_short_duration(0s), "0ns");
}

}  // namespace
}  // namespace tavrin
