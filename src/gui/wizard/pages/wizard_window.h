#pragma once

#include "gui/kit/ui.h"
#include "gui/wizard/model.h"

namespace tavrin::gui {

inline constexpr Size wizard_size{720, 480};

/// Draws the sidebar, the page and its buttons, and returns what the user has asked for.
std::optional<WizardAction> wizard_ui(Ui& ui, const WizardModel& model, WizardForm& form);

}  // namespace tavrin::gui
