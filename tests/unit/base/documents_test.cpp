/*
 * Feeds small JSON and TOML texts to the parsers and compares the error text that comes back.
 * Parsing and field lookup run inside one `error_of` call, so a fault from either step surfaces
 * the same way, and `test::no_error` marks the texts that must be accepted. Writers are checked
 * for what they do with bytes that cannot be written as they stand.
 */
#include "base/json.h"
#include "base/toml.h"
#include "support/support.h"

namespace tavrin {
namespace {

using test::error_of;
using testing::EndsWith;

TEST(Json, ErrorsNameTheFaultAndNeverQuoteAValue) {
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"n": 65535, "other": [{"n": 1}]})", test::no_error},
      {"{\n\"token\": \"hunter2", "invalid JSON at line 2 column 17"},
      {std::string("{}\0x", 4), "invalid JSON at line 1 column 3"},
      {R"({"n": 1, "n": 2})", "duplicate field `n`"},
      {std::string(200, '['), "JSON is nested too deeply"},
      {"[]", "invalid type: array, expected an object"},
      {"{}", "missing field `n`"},
      {R"({"n": "hunter2"})", "invalid type: string, expected an integer in range in field `n`"},
      {R"({"n": -1})", "invalid type: number, expected an integer in range in field `n`"},
      {R"({"n": 1.0})", "invalid type: number, expected an integer in range in field `n`"},
      {R"({"n": 65536})", "invalid type: number, expected an integer in range in field `n`"}};
  for (const auto& [text, message] : cases) {
    EXPECT_EQ(error_of([&] {
                const Json document = parse_json(text);
                return JsonObject(document).required<std::uint16_t>("n");
              }),
              message);
  }
  // Keys come out sorted, not in the order given, and an invalid byte becomes U+FFFD instead of
  // failing the write.
  EXPECT_EQ(to_compact_json({{"b", "\xFF"}, {"a", 1}}), R"({"a":1,"b":"�"})");
}

TEST(Toml, TheFirstFaultInTheTextIsReportedBeforeAnyMissingKey) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"port = 1\nunknown = [1]", test::no_error},
      {"port = -1\nmode = 2", "line 1, column 8: invalid value: integer `-1`, expected u16"},
      {"port = 1é", "saw 'é'"},
      {"mode = 'C'", "unknown variant `C`, expected `a` or `b`"},
      {"port = 'x'", R"(invalid type: string "x", expected u16)"},
      {"mode = 'a'", "missing field `port`"}};
  for (const auto& [text, message] : cases) {
    EXPECT_THAT(
        error_of([&] {
          read_toml(text, {{"mode", TomlField::Optional, [](auto& v) { v.as_variant({"a", "b"}); }},
                           {"port", TomlField::Required, [](auto& v) { v.as_u16(); }}});
        }),
        EndsWith(std::string(message)));
  }
}

TEST(Toml, AWrittenStringReadsBack) {
  // Backslash, quotes, newline and DEL all need escaping in a basic TOML string, while `é` may
  // stand as it is.
  const std::string text = "C:\\é \"x\"\n\x7f";
  std::string read;
  read_toml("k = " + toml_string(text),
            {{"k", TomlField::Required, [&](const TomlValue& v) { read = v.as_string(); }}});
  EXPECT_EQ(read, text);
}

}  // namespace
}  // namespace tavrin
