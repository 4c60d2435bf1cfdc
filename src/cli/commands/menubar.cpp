#include "gui/menubar/menubar.h"

#include "cli/commands/commands.h"

namespace tavrin::cli {

void run_command(Menubar options) { gui::run_menubar(options.theme, options.at_login); }

}  // namespace tavrin::cli
