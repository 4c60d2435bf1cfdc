#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Down /*options*/) { throw Error("`tavrin down` is not implemented yet"); }

}  // namespace tavrin::cli
