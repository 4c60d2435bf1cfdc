#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(Wizard /*options*/) { throw Error("`tavrin wizard` is not implemented yet"); }

}  // namespace tavrin::cli
