#include "gui/setup_codex/setup_codex.h"

#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(SetupCodex options) { gui::run_setup_codex(options.theme, options.in_codex); }

}  // namespace tavrin::cli
