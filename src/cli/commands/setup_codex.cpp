#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(SetupCodex /*options*/) {
  throw Error("`tavrin setup-codex` is not implemented yet");
}

}  // namespace tavrin::cli
