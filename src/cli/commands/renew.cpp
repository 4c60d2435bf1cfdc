#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Renew /*options*/) { throw Error("`tavrin renew` is not implemented yet"); }

}  // namespace tavrin::cli
