/*
 * Pins down the text that logging writes and the files it writes to. The redaction test goes
 * through the process's shared registry of secrets, while the record test hands over its own list.
 * Limits are tested at the exact byte, so a changed frame key or mark shifts the numbers here.
 */
#include "base/json.h"
#include "logging/filter.h"
#include "logging/log_file.h"
#include "logging/names.h"
#include "logging/record.h"
#include "logging/redaction.h"
#include "support/support.h"

namespace tavrin::logging {
namespace {

std::string redacted(std::string_view text) { return redact_text(text, *registered_secrets()); }

TEST(Redaction, HidesEveryByteOfOverlappingSecretsAndFollowsASlot) {
  // Seven bytes stay readable and eight are hidden. In abcdefghijkl the two secrets share efgh, so
  // their ranges merge into one mark; two that merely touch get a mark each.
  for (const auto* secret : {"short12", "abcdefgh", "efghijkl"}) register_secret(secret);
  EXPECT_EQ(redacted("short12 abcdefghijkl abcdefghabcdefgh"),
            "short12 [redacted] [redacted][redacted]");

  SecretSlot slot;
  // A slot holds one secret at a time, so the second registration makes the first text readable
  // again.
  register_slot_secret(slot, "first-bearer");
  register_slot_secret(slot, "second-bearer");
  EXPECT_EQ(redacted("first-bearer second-bearer"), "first-bearer [redacted]");
}

TEST(Record, TextsAreRedactedBeforeTheyAreCut) {
  std::vector<Secret> secrets;
  secrets.emplace_back("a-secret-across-the-limit");
  // 2038 bytes and the ten of [redacted] make exactly 2048, which is not cut. With 12345678 and
  // the three-byte euro sign it is 2049, and the sign is dropped whole.
  const std::string filler(2038, 'x');
  Json value = {{"nested", {filler + "a-secret-across-the-limit", filler + "12345678€"}}};
  redact_field_value(value, secrets);
  EXPECT_EQ(value["nested"][0], filler + "[redacted]");
  EXPECT_EQ(value["nested"][1], filler + "12345678…[truncated]");
}

TEST(Record, TheFrameWinsAndIsAllThatAnOverlongRecordKeeps) {
  const Json frame = {{"level", "INFO"}};
  EXPECT_EQ(format_record(
                frame, collect_event_fields({{"z", 1}, {"level", 2}, {"a", std::optional<int>()}})),
            R"({"a":null,"level":"INFO","z":1})");
  // The other 23 bytes are braces, keys, quotes and the level, so 65513 makes 65536, the largest
  // size kept.
  EXPECT_EQ(format_record(frame, {{"a", std::string(65513, 'x')}}).size(), 65536U);
  EXPECT_EQ(format_record(frame, {{"a", std::string(65514, 'x')}}),
            R"({"level":"INFO","original_bytes":65537,"record_truncated":true})");
}

TEST(Filter, TheLongestTargetDecidesAndOneBadDirectiveSpoilsAll) {
  const Filter filter = *Filter::parse("tavrin::link=error, warn,tavrin=DEBUG");
  EXPECT_TRUE(filter.passes(Level::Debug, "tavrin::gateway"));
  // Both tavrin and tavrin::link match this target, and the longer one asks for error.
  EXPECT_FALSE(filter.passes(Level::Warn, "tavrin::link::driver"));
  EXPECT_FALSE(filter.passes(Level::Info, "other"));
  EXPECT_FALSE(Filter::parse("debug,tavrin=loud"));
}

TEST(Names, OnlyOurOwnAreManaged) {
  const std::pair<std::string, bool> cases[] = {
      {"tavrin-2024-05-01-connect-claude-4711-a1B2c3.12.jsonl", true},
      {"tavrin-panic-4711-a1B2c3.jsonl", true},
      {"tavrin-2024-05-01-up-4711-a1B2c3.jsonl", false},
      {"tavrin-2024-05-01--4711-a1B2c3.0.jsonl", false},
      {"tavrin-panic-pid-a1B2c3.jsonl", false}};
  for (const auto& [name, managed] : cases) {
    EXPECT_EQ(is_managed_log_name(name), managed) << name;
    EXPECT_EQ(is_claim_name(name + ".claim-Zz09aa"), managed) << name;
    EXPECT_FALSE(is_claim_name(name + ".claim-Zz09a")) << name;
  }
}

TEST(LogFile, RotatesAtOneMebibyteButNeverOverAnExistingFile) {
  const test::TempDir dir;
  LogFile log = LogFile::open_named_log_file(dir / "log");
  platform::write_file(dir / "log.1", "foreign");
  // With its newline this line fills the file to exactly one mebibyte, so the next append has to
  // look for a new file.
  log.append_log_line(std::string(1024 * 1024 - 1, 'x'));
  log.append_log_line("stays");
  EXPECT_EQ(platform::read_file(dir / "log.1"), "foreign");
  platform::remove_file(dir / "log.1");
  // The full file keeps its name, and new lines go to log.1 once that name is free.
  log.append_log_line("moves");
  EXPECT_TRUE(platform::read_file(dir / "log").ends_with("x\nstays\n"));
  EXPECT_EQ(platform::read_file(dir / "log.1"), "moves\n");
}

}  // namespace
}  // namespace tavrin::logging
