#include "gui/wizard/wizard.h"

#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(Wizard options) { gui::run_wizard(options.theme); }

}  // namespace tavrin::cli
