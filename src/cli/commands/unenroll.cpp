#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Unenroll /*options*/) {
  throw Error("`tavrin unenroll` is not implemented yet");
}

}  // namespace tavrin::cli
