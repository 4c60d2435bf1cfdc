#include "enrollment/logout.h"

#include "cli/commands/commands.h"
#include "cli/print/enrollment.h"
#include "cli/print/errors.h"

namespace tavrin::cli {

Task<int> run_command(Logout /*options*/) {
  if (refuse_in_key_mode("`tavrin logout` is for cert mode. You are enrolled in key mode — there "
                         "is no session to end. Run `tavrin unenroll` to remove the enrollment.")) {
    co_return exit_failure;
  }
  try {
    const enrollment::LogoutReport report = co_await enrollment::logout();
    print_logout(report);
    co_return report.failures.empty() ? exit_success
                                      : print_error_chain("logout", report.failures.front());
  } catch (const Error& error) {
    co_return print_error_chain("logout", error);
  }
}

}  // namespace tavrin::cli
