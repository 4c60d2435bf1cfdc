#include "cli/commands/commands.h"

namespace tavrin::cli {

Task<int> run_command(Destroy /*options*/) {
  throw Error("`tavrin destroy` is not implemented yet");
}

}  // namespace tavrin::cli
