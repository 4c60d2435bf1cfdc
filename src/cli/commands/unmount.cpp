#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "share/drive/mapping.h"

namespace tavrin::cli {

Task<int> run_command(Unmount options) {
  co_await share::unmount_share({.share = options.share, .letter = options.drive.letter});
  co_return exit_success;
}

}  // namespace tavrin::cli
