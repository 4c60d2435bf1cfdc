#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Status /*options*/) { throw Error("`tavrin status` is not implemented yet"); }

}  // namespace tavrin::cli
