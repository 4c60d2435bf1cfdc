#include "async/context.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "platform/console.h"
#include "sandbox/preflight.h"
#include "sandbox/remote/probes.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {
namespace {

Task<bool> reports_logged_in(link::ExecPipe pipe) {
  try {
    const link::ExecOutput status = co_await exec_collect(std::move(pipe));
    co_return status.exit_status == 0 &&
        (status.output.contains("Logged in") || status.error.contains("Logged in"));
  } catch (const Error&) {
    co_return false;
  }
}

Task<bool> codex_is_logged_in() {
  const auto opened = co_await async::with_context("error", sandbox::open_bouncer_session());
  const auto container = co_await async::with_context(
      "could not resolve container", require_running_workspace(*opened.session, opened.config_dir));
  const link::ExecRequest request{.selector = {.id = container.id},
                                  .argv = sandbox::login_shell_argv("codex login status")};
  co_return co_await reports_logged_in(
      co_await async::with_context("could not exec", opened.session->exec_pipe(request)));
}

}  // namespace

Task<int> run_command(CheckCodex /*options*/) {
  bool logged_in = false;
  try {
    logged_in = co_await codex_is_logged_in();
  } catch (const Error& error) {
    platform::err_line("{}", error);
  }
  platform::out_line("{}", logged_in ? "logged in" : "not logged in");
  co_return logged_in ? exit_success : exit_failure;
}

}  // namespace tavrin::cli
