#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Logout /*options*/) { throw Error("`tavrin logout` is not implemented yet"); }

}  // namespace tavrin::cli
