#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(Menubar /*options*/) { throw Error("`tavrin menubar` is not implemented yet"); }

}  // namespace tavrin::cli
