#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Bless /*options*/) { throw Error("`tavrin bless` is not implemented yet"); }

}  // namespace tavrin::cli
