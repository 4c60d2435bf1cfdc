#pragma once

#include "gui/theme.h"

namespace tavrin::gui {

/// With `in_codex` it only shows how to connect. Returns when the window has been closed. Throws an
/// `Error`.
void run_setup_codex(Theme theme, bool in_codex);

}  // namespace tavrin::gui
