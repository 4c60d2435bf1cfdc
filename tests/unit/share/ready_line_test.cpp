/*
 * Checks that the ready line is written in a fixed form and that the user can be read back from
 * it, whatever the order of its words.
 */
#include "share/ready_line.h"

#include "support/support.h"

namespace tavrin::share {
namespace {

TEST(ReadyLine, ReadsBackTheUserItNames) {
  const std::tuple<std::string_view, std::uint16_t, std::string_view> lines[] = {
      {"dev", 1445, "[share] ready user=dev port=1445"},
      {"ünïcode", 65535, "[share] ready user=ünïcode port=65535"},
  };
  for (const auto& [user, port, line] : lines) {
    EXPECT_EQ(ready_line(user, port), line);
    EXPECT_EQ(read_ready_user(line), user) << line;
  }
}

TEST(ReadyLine, TakesTheFirstUserWordOfAReadyLineOnly) {
  // The first `user=` word decides even when it is empty, so `user=b` after it is not consulted.
  // The prefix must open the line and `ready` must be a whole word.
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"[share] ready port=1445 user=dev", "dev"},
      {"[share] ready user= user=b", std::nullopt},
      {" [share] ready user=a", std::nullopt},
      {"[share] readying user=a", std::nullopt},
      {"[share] reconnected; serving again on 127.0.0.1:1445", std::nullopt},
  };
  for (const auto& [line, user] : cases) EXPECT_EQ(read_ready_user(line), user) << line;
}

}  // namespace
}  // namespace tavrin::share
