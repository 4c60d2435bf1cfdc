#include "enrollment/enroll_cert.h"

#include "cli/commands/commands.h"
#include "cli/print/enrollment.h"
#include "cli/print/errors.h"

namespace tavrin::cli {

Task<int> run_command(EnrollCert options) {
  using enum enrollment::IfEnrolled;
  const auto replacing = options.yes ? Replace : Ask;
  try {
    print_enrolled(
        co_await enrollment::enroll_cert({.bootstrap_url = options.bootstrap_url,
                                          .host_address = options.host_address,
                                          .host_user = options.host_user,
                                          .provisioner = options.provisioner,
                                          .gateway = options.gateway,
                                          .if_enrolled = options.replace ? replacing : Refuse}));
    co_return exit_success;
  } catch (const Error& error) {
    co_return print_error_chain("enroll-cert", error);
  }
}

}  // namespace tavrin::cli
