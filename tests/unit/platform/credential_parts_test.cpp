/*
 * Checks how a credential too large for one store entry is split into parts and put together
 * again. Splitting yields a first entry, which is either the value itself or a head giving
 * generation, count and checksum, and joining verifies the parts against that head. The last test
 * runs the same scheme through the Windows store.
 */
#include "platform/credential_parts.h"

#include "platform/credential_store.h"
#include "support/support.h"

namespace tavrin::platform {
namespace {

using test::error_of;
using testing::HasSubstr;

Secret round_trip(const SplitValue& split) {
  const auto head = parse_parts_head(split.first.expose());
  // Without a head the first entry is the value itself.
  if (!head) return split.first.clone();
  return join_credential(*head, split.parts);
}

TEST(CredentialParts, AValueIsSplitOnlyWhenItMustBe) {
  const std::string head_like = "tavrin-parts 0 1 x";
  const struct {
    std::string value;
    std::size_t parts;
  } cases[] = {
      {"", 0},
      {std::string(10, 'a'), 0},
      {std::string(11, 'a'), 2},
      {std::string(30, 'a') + "bc", 4},
      {head_like, 2},
  };
  for (const auto& [value, parts] : cases) {
    SCOPED_TRACE(value);
    // With ten bytes to a part, 32 bytes need four parts. The head is not held to that limit,
    // since its checksum alone has 64 characters; it has to fit in 100.
    const SplitValue split = split_credential(value, 10, "0f");
    EXPECT_EQ(split.parts.size(), parts);
    EXPECT_EQ(split.head.has_value(), parts > 0);
    for (const Secret& part : split.parts) EXPECT_LE(part.expose().size(), 10U);
    if (parts > 0) EXPECT_LE(split.first.expose().size(), 100U);
    EXPECT_EQ(round_trip(split).expose(), value);
  }
  EXPECT_EQ(credential_part_name("token.service", "0f", 2), "token.service/0f/2");
}

TEST(CredentialParts, TooManyPartsAreRefusedBeforeAnythingIsWritten) {
  // 64 parts of ten bytes hold 640, so one byte more is refused.
  const std::string largest(max_credential_parts * 10, 'a');
  EXPECT_EQ(split_credential(largest, 10, "1").parts.size(), max_credential_parts);
  EXPECT_THAT(error_of([&] { return split_credential(largest + "a", 10, "1"); }),
              HasSubstr("takes 641 bytes; at most 640 are kept"));
}

TEST(CredentialParts, PartsThatDoNotBelongTogetherAreRefused) {
  // The 23 bytes split after the twelfth, which gives two parts.
  SplitValue split = split_credential("first half, second half", 12, "ab");
  const PartsHead head = *parse_parts_head(split.first.expose());
  EXPECT_EQ(head.generation, "ab");
  EXPECT_EQ(head.count, 2U);

  std::vector<Secret> missing;
  missing.push_back(split.parts[0].clone());
  EXPECT_THAT(error_of([&] { return join_credential(head, missing); }),
              HasSubstr("a part is missing"));
  // The count is still right after the swap, so only the checksum can tell that the order is
  // wrong.
  std::swap(split.parts[0], split.parts[1]);
  EXPECT_THAT(error_of([&] { return join_credential(head, split.parts); }),
              HasSubstr("its parts do not match"));

  // The damaged heads include counts of 0 and 65, just outside the range, and a generation with a
  // slash, the character that separates the pieces of a part's name.
  const std::string checksum(64, '0');
  for (const std::string& damaged :
       {std::string("tavrin-parts "), std::string("tavrin-parts ab 2"),
        "tavrin-parts ab 0 " + checksum, "tavrin-parts ab 65 " + checksum,
        "tavrin-parts a/b 2 " + checksum, "tavrin-parts ab 2 " + checksum.substr(1),
        "tavrin-parts ab 2 " + checksum + " more"}) {
    EXPECT_THAT(error_of([&] { return parse_parts_head(damaged); }),
                HasSubstr("its head cannot be read"))
        << damaged;
  }
}

// Only Credential Manager keeps a large value in parts; the Secret Service keeps it whole.
#ifdef _WIN32
TEST(CredentialStore, PartsThatNoHeadNamesAreRemovedAtTheNextWrite) {
  const CredentialName name{.service = "tavrin.test", .account = "parts"};
  // Where a writer that ended before its head left a part: named as the parts of `name` are.
  const CredentialName left{.service = "tavrin.test/0badf00d/1", .account = "parts"};
  write_credential(left, "test", Secret(std::string("left behind")), {});

  // Credential Manager takes at most 2560 bytes in one entry, so this value has to be split.
  const std::string large(6000, 'x');
  write_credential(name, "test", Secret(std::string(large)), {});
  EXPECT_FALSE(read_credential(left, {}));
  EXPECT_EQ(read_credential(name, {})->expose(), large);

  write_credential(left, "test", Secret(std::string("left behind")), {});
  // A value that is stored whole clears stray parts as well.
  write_credential(name, "test", Secret(std::string("whole")), {});
  EXPECT_FALSE(read_credential(left, {}));
  EXPECT_EQ(read_credential(name, {})->expose(), "whole");
  // Entries in Credential Manager outlive the process, so the test takes its own away.
  delete_credential(name, {});
}
#endif

}  // namespace
}  // namespace tavrin::platform
