#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(EnrollKey /*options*/) {
  throw Error("`tavrin enroll-key` is not implemented yet");
}

}  // namespace tavrin::cli
