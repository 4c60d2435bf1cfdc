#pragma once

#include "gui/theme.h"

namespace tavrin::gui {

/// Returns when the window has been closed. Throws an `Error`.
void run_connect_claude(Theme theme);

}  // namespace tavrin::gui
