#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(ConnectClaude /*options*/) {
  throw Error("`tavrin connect-claude` is not implemented yet");
}

}  // namespace tavrin::cli
