#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "share/drive/mapping.h"

namespace tavrin::cli {

Task<int> run_command(Mount options) {
  co_await share::map_share_drive(
      {.drive = {.share = options.share, .letter = options.drive.letter},
       .port = options.port,
       .user = options.user,
       .password = Secret(std::move(options.password))});
  co_return exit_success;
}

}  // namespace tavrin::cli
