#include "enrollment/enroll_key.h"

#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "platform/console.h"

namespace tavrin::cli {

using platform::err_line;

Task<int> run_command(EnrollKey options) {
  err_line("[enroll-key] starting (bootstrap: {})", options.bootstrap);
  const enrollment::EnrollKeyRequest request{.bootstrap = options.bootstrap,
                                             .identity_file = options.identity,
                                             .host_user = options.host_user,
                                             .replace = options.replace,
                                             .fix_key_perms = options.fix_key_perms};
  try {
    const auto outcome = co_await enrollment::enroll_key_flow(request);
    const auto& prior = outcome.prior_fingerprint;
    err_line("[enroll-key] success — {} host key for {}", prior ? "rotated" : "pinned",
             outcome.host);
    err_line("[enroll-key] fingerprint: {}", outcome.fingerprint);
    if (prior) err_line("[enroll-key] prior:       {}", *prior);
    err_line("[enroll-key] authenticated as `{}` (bouncer {})", outcome.principal, outcome.bouncer);
    err_line("\nYou can now run:  tavrin up");
    co_return exit_success;
  } catch (const Error& error) {
    co_return print_error_chain("enroll-key", error);
  }
}

}  // namespace tavrin::cli
