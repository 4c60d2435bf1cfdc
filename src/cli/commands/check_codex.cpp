#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "gui/menubar/codex_verdict.h"
#include "platform/console.h"

namespace tavrin::cli {

Task<int> run_command(CheckCodex /*options*/) {
  using gui::CodexState;
  CodexState verdict = CodexState::SignedOut;
  try {
    verdict = co_await gui::ask_codex();
  } catch (const Error& error) {
    platform::err_line("{}", error);
  }
  if (verdict == CodexState::TimedOut) {
    platform::err_line("error: `codex login status` did not answer within {}s",
                       gui::codex_answer_limit.count());
  }
  platform::out_line("{}", gui::codex_verdict_line(verdict));
  co_return verdict == CodexState::SignedIn ? exit_success : exit_failure;
}

}  // namespace tavrin::cli
