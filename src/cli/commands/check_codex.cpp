#include "async/race.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "gui/menubar/codex_verdict.h"
#include "platform/console.h"

namespace tavrin::cli {

Task<int> run_command(CheckCodex /*options*/) {
  using gui::CodexState;
  CodexState verdict = CodexState::SignedOut;
  try {
    const auto answered = co_await async::with_timeout(gui::codex_check_limit, gui::ask_codex());
    verdict = answered.value_or(CodexState::TimedOut);
    if (!answered) {
      platform::err_line("error: the check did not end within {}s", gui::codex_check_limit.count());
    } else if (verdict == CodexState::TimedOut) {
      platform::err_line("error: `codex login status` did not answer within {}s",
                         gui::codex_answer_limit.count());
    }
  } catch (const Error& error) {
    platform::err_line("{}", error);
  }
  platform::out_line("{}", gui::codex_verdict_line(verdict));
  co_return verdict == CodexState::SignedIn ? exit_success : exit_failure;
}

}  // namespace tavrin::cli
