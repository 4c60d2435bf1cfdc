/*
 * Asks over an exec pipe whether Codex is signed in, and turns the verdict into a line of text and
 * back. Opening the session, finding the workspace and starting the command happen before the
 * `codex_answer_limit` clock starts, and their errors go to the caller. The writer and the reader
 * of the line share `timed_out_line`, so its wording can change in one place.
 */
#include "gui/menubar/codex_verdict.h"

#include "async/context.h"
#include "async/race.h"
#include "base/text.h"
#include "sandbox/preflight.h"
#include "sandbox/remote/probes.h"
#include "sandbox/select/workspace.h"

namespace tavrin::gui {
namespace {

constexpr std::string_view timed_out_line = "timed out";

Task<bool> reports_logged_in(link::ExecPipe pipe) {
  try {
    const link::ExecOutput status = co_await exec_collect(std::move(pipe));
    co_return status.exit_status == 0 &&
        (status.output.contains("Logged in") || status.error.contains("Logged in"));
  } catch (const Error&) {
    co_return false;
  }
}

}  // namespace

Task<CodexState> ask_codex() {
  const auto opened = co_await async::with_context("error", sandbox::open_bouncer_session());
  const auto container = co_await async::with_context(
      "could not resolve container",
      require_running_workspace(*opened.session, opened.paths.config_dir));
  const link::ExecRequest request{.selector = {.id = container.id},
                                  .argv = sandbox::login_shell_argv("codex login status")};
  auto pipe = co_await async::with_context("could not exec", opened.session->exec_pipe(request));
  const auto logged_in =
      co_await async::with_timeout(codex_answer_limit, reports_logged_in(std::move(pipe)));
  // An empty optional means that the limit passed, while a false inside it is an answer.
  if (!logged_in) co_return CodexState::TimedOut;
  co_return *logged_in ? CodexState::SignedIn : CodexState::SignedOut;
}

std::string_view codex_verdict_line(CodexState verdict) {
  if (verdict == CodexState::TimedOut) return timed_out_line;
  return verdict == CodexState::SignedIn ? "logged in" : "not logged in";
}

CodexState read_codex_verdict(bool succeeded, std::string_view output) {
  if (succeeded) return CodexState::SignedIn;
  // Trimmed, so that "timed out" with a line break after it still matches.
  return trim(output) == timed_out_line ? CodexState::TimedOut : CodexState::SignedOut;
}

}  // namespace tavrin::gui
