/*
 * Checks how a path is written into an OpenSSH config file for each path style.
 */
#include "openssh/host_block.h"

#include "support/support.h"

namespace tavrin::openssh {
namespace {

TEST(ConfigPath, IsWrittenSoThatEveryReleaseReadsItBack) {
  using enum PathStyle;
  // Windows backslashes become slashes. A Posix backslash is doubled only before a backslash, a
  // quote, a space or the end, so of two before b just the first is doubled. A space or quote puts
  // the path in quotation marks.
  const struct {
    PathStyle style;
    std::string_view path;
    std::string_view text;
  } cases[] = {
      {Windows, R"(\\server\home\me\.ssh\id)", R"(//server/home/me/.ssh/id)"},
      {Windows, R"(C:\Users\'t Hooft\id)", R"("C:/Users/'t Hooft/id")"},
      {Windows, R"(C:\Users\O'Brien\100%\id)", R"("C:/Users/O'Brien/100%%/id")"},
      {Windows, R"(\\wsl.localhost\Ubuntu\home\me\id)", R"(//wsl.localhost/Ubuntu/home/me/id)"},
      {Posix, R"(/home/O\'Brien/id)", R"("/home/O\\'Brien/id")"},
      {Posix, R"(/home/a\\b/id)", R"(/home/a\\\b/id)"},
      {Posix, R"(/home/a\b/id\)", R"(/home/a\b/id\\)"},
      {Posix, R"(/home/a\ b/id)", R"("/home/a\\ b/id")"},
      {Posix, R"(/home/me/id)", R"(/home/me/id)"},
  };
  for (const auto& [style, path, text] : cases) {
    EXPECT_EQ(quote_config_path(path, style), text) << path;
  }
}

}  // namespace
}  // namespace tavrin::openssh
