#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Up /*options*/) { throw Error("`tavrin up` is not implemented yet"); }

}  // namespace tavrin::cli
