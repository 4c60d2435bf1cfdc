#include "enrollment/logout.h"

#include "cli/commands/commands.h"
#include "cli/deed.h"
#include "cli/print/enrollment.h"
#include "cli/print/errors.h"

namespace tavrin::cli {
namespace {

int report_logout(const enrollment::LogoutReport& report) {
  print_logout(report);
  return report.failures.empty() ? exit_success
                                 : print_error_chain("logout", report.failures.front());
}

/// For a logout stopped once it has signed out: the managed ssh-config may still name the hosts.
Task<> tell_signed_out(enrollment::LogoutReport report) {
  report_logout(report);
  co_return;
}

}  // namespace

Task<int> run_command(Logout /*options*/) {
  if (refuse_in_key_mode("`tavrin logout` is for cert mode. You are enrolled in key mode — there "
                         "is no session to end. Run `tavrin unenroll` to remove the enrollment.")) {
    co_return exit_failure;
  }
  try {
    enrollment::LogoutReport report = co_await enrollment::sign_out();
    owe_telling(tell_signed_out(report));
    report = co_await enrollment::finish_logout(std::move(report));
    told();
    co_return report_logout(report);
  } catch (const Error& error) {
    co_return print_error_chain("logout", error);
  }
}

}  // namespace tavrin::cli
