/*
 * Checks that writing a link report and reading it back agree, and how far a line may stray before
 * it is no longer recognised.
 */
#include "bridge/link_report.h"

#include "support/support.h"

namespace tavrin::bridge {
namespace {

TEST(LinkReport, EachLineReadsBackAsItsReport) {
  const std::pair<LinkReport, std::string_view> lines[] = {
      {LinkReport::Up, "[bridge] link up"},
      {LinkReport::Down, "[bridge] link down"},
  };
  for (const auto& [report, line] : lines) {
    EXPECT_EQ(link_report_line(report), line);
    EXPECT_EQ(read_link_report(line), report) << line;
  }
}

TEST(LinkReport, ToleratesSpacesAndNothingElse) {
  // Extra blanks are accepted around the line and between `link` and the state, but not after the
  // tag. The state must be a whole word, so `upset` does not count as `up`.
  const std::pair<std::string_view, std::optional<LinkReport>> cases[] = {
      {"  [bridge] link  down \r", LinkReport::Down},
      {"[bridge] link up\t", LinkReport::Up},
      {"[bridge] link upset", std::nullopt},
      {"[bridge] link", std::nullopt},
      {"[bridge]  link up", std::nullopt},
      {"[share] link up", std::nullopt},
  };
  for (const auto& [line, report] : cases) EXPECT_EQ(read_link_report(line), report) << line;
}

}  // namespace
}  // namespace tavrin::bridge
