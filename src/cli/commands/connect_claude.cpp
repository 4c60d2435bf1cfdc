#include "gui/connect_claude/connect_claude.h"

#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(ConnectClaude options) { gui::run_connect_claude(options.theme); }

}  // namespace tavrin::cli
