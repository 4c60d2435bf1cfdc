#pragma once

#include "gui/theme.h"

namespace tavrin::gui {

/// Returns when the window has been closed. Throws an `Error`.
void run_wizard(Theme theme);

}  // namespace tavrin::gui
