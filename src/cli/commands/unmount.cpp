#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Unmount /*options*/) {
  throw Error("`tavrin unmount` is not implemented yet");
}

}  // namespace tavrin::cli
