#pragma once

#include "gui/kit/ui.h"
#include "gui/setup_codex/model.h"

namespace tavrin::gui {

/// Draws the model's pane, and returns what the user has asked for.
std::optional<CodexAction> codex_ui(Ui& ui, const CodexModel& model);

}  // namespace tavrin::gui
