#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Bridge /*options*/) { throw Error("`tavrin bridge` is not implemented yet"); }

}  // namespace tavrin::cli
