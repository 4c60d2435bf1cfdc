#pragma once

#include <optional>
#include <string>

#include "gui/kit/ui.h"

namespace tavrin::gui {

inline constexpr float field_height = 29;

struct FieldSpec {
  const char* name;              ///< Ours, and unique in the window. It is not shown.
  const char* hint = "";         ///< Shown while the field is empty.
  std::optional<float> width{};  ///< None for all the width there is.
};

/// One line to edit, with "Paste" in its context menu. True if Enter was pressed in it.
bool text_field(Ui& ui, const FieldSpec& field, std::string& text);

}  // namespace tavrin::gui
