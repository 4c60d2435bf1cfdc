#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Share /*options*/) { throw Error("`tavrin share` is not implemented yet"); }

}  // namespace tavrin::cli
