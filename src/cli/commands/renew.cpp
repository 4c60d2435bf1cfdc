#include "cli/commands/commands.h"
#include "cli/print/errors.h"

namespace tavrin::cli {

Task<int> run_command(Renew /*options*/) {
  if (refuse_in_key_mode("`tavrin renew` is for cert mode. You are enrolled in key mode — there is "
                         "no cert to renew. See `tavrin enroll-key --replace` if you need to "
                         "rotate the pinned host key.")) {
    co_return exit_failure;
  }
  co_return print_error(
      "`tavrin renew` is not supported. step-ca rejects non-interactive user-cert renewal "
      "(smallstep/certificates#1296). Run `tavrin login` to refresh the cert via the OIDC flow.");
}

}  // namespace tavrin::cli
