#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Login /*options*/) { throw Error("`tavrin login` is not implemented yet"); }

}  // namespace tavrin::cli
