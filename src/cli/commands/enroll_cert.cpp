#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(EnrollCert /*options*/) {
  throw Error("`tavrin enroll-cert` is not implemented yet");
}

}  // namespace tavrin::cli
