#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Mount /*options*/) { throw Error("`tavrin mount` is not implemented yet"); }

}  // namespace tavrin::cli
