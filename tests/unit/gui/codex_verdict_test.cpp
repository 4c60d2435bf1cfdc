/*
 * Checks that the line printed for each Codex verdict, once ended by a newline, is read back as
 * the same verdict.
 */
#include "gui/menubar/codex_verdict.h"

#include "support/support.h"

namespace tavrin::gui {
namespace {

TEST(CodexVerdict, EachPrintedVerdictReadsBack) {
  const std::tuple<CodexState, bool, std::string_view> verdicts[] = {
      {CodexState::SignedIn, true, "logged in"},
      {CodexState::SignedOut, false, "not logged in"},
      {CodexState::TimedOut, false, "timed out"},
  };
  for (const auto& [verdict, succeeded, line] : verdicts) {
    EXPECT_EQ(codex_verdict_line(verdict), line);
    EXPECT_EQ(read_codex_verdict(succeeded, fmt::format("{}\n", line)), verdict) << line;
  }
  // After a failure only the exact line counts as a time-out; no output or a longer line means
  // signed out.
  EXPECT_EQ(read_codex_verdict(false, ""), CodexState::SignedOut);
  EXPECT_EQ(read_codex_verdict(false, "timed out twice\n"), CodexState::SignedOut);
}

}  // namespace
}  // namespace tavrin::gui
