#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(CheckCodex /*options*/) {
  throw Error("`tavrin check-codex` is not implemented yet");
}

}  // namespace tavrin::cli
