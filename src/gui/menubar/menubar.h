#pragma once

#include "gui/theme.h"

namespace tavrin::gui {

/// The tray application. Returns when the user has quit it, or at once if the session has one
/// already, whose window it shows then. Throws an `Error` if it cannot start.
void run_menubar(Theme theme, bool at_login);

}  // namespace tavrin::gui
