/*
 * Checks that `check_windows_build` returns quietly for builds from 26100 on and throws an
 * Unsupported error naming the build for earlier ones. An unknown build is let through.
 */
#include "share/drive/mapping.h"

#include "share/drive/error.h"
#include "support/support.h"

namespace tavrin::share {
namespace {

TEST(WindowsBuild, OnlyElevenTwentyFourHTwoAndLaterMayMap) {
  const std::pair<std::optional<std::uint32_t>, bool> cases[] = {
      {19045, false},  // Windows 10 22H2
      {22631, false},  // Windows 11 23H2
      {26099, false}, {26100, true}, {26200, true}, {std::nullopt, true},
  };
  for (const auto& [build, may_map] : cases) {
    if (may_map) {
      EXPECT_NO_THROW(check_windows_build(build)) << build.value_or(0);
    } else {
      // A row that expects a refusal must hold a build, since this branch dereferences it.
      try {
        check_windows_build(build);
        ADD_FAILURE() << *build;
      } catch (const MountError& error) {
        EXPECT_EQ(error.kind(), MountErrorKind::Unsupported);
        EXPECT_THAT(error.message(), testing::HasSubstr(fmt::format("this is build {};", *build)));
      }
    }
  }
}

}  // namespace
}  // namespace tavrin::share
