#pragma once

#include "gui/theme.h"

namespace tavrin::gui {

/// The tray application. Returns when the user has quit it. Throws an `Error` if it cannot start.
void run_menubar(Theme theme, bool at_login);

}  // namespace tavrin::gui
