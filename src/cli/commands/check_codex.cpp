#include "async/context.h"
#include "async/race.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "platform/console.h"
#include "sandbox/preflight.h"
#include "sandbox/remote/probes.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {
namespace {

// It only reads a file, so a longer silence means that it hangs; the tray waits for this answer.
constexpr std::chrono::seconds answer_limit = 20s;

enum class Verdict { LoggedIn, NotLoggedIn, TimedOut };

Task<bool> reports_logged_in(link::ExecPipe pipe) {
  try {
    const link::ExecOutput status = co_await exec_collect(std::move(pipe));
    co_return status.exit_status == 0 &&
        (status.output.contains("Logged in") || status.error.contains("Logged in"));
  } catch (const Error&) {
    co_return false;
  }
}

Task<Verdict> ask_codex() {
  const auto opened = co_await async::with_context("error", sandbox::open_bouncer_session());
  const auto container = co_await async::with_context(
      "could not resolve container", require_running_workspace(*opened.session, opened.config_dir));
  const link::ExecRequest request{.selector = {.id = container.id},
                                  .argv = sandbox::login_shell_argv("codex login status")};
  auto pipe = co_await async::with_context("could not exec", opened.session->exec_pipe(request));
  const auto logged_in =
      co_await async::with_timeout(answer_limit, reports_logged_in(std::move(pipe)));
  if (!logged_in) co_return Verdict::TimedOut;
  co_return *logged_in ? Verdict::LoggedIn : Verdict::NotLoggedIn;
}

}  // namespace

Task<int> run_command(CheckCodex /*options*/) {
  Verdict verdict = Verdict::NotLoggedIn;
  try {
    verdict = co_await ask_codex();
  } catch (const Error& error) {
    platform::err_line("{}", error);
  }
  if (verdict == Verdict::TimedOut) {
    platform::err_line("error: `codex login status` did not answer within {}s",
                       answer_limit.count());
    platform::out_line("timed out");
    co_return exit_failure;
  }
  platform::out_line("{}", verdict == Verdict::LoggedIn ? "logged in" : "not logged in");
  co_return verdict == Verdict::LoggedIn ? exit_success : exit_failure;
}

}  // namespace tavrin::cli
