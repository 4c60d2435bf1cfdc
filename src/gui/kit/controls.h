#pragma once

#include <optional>
#include <span>
#include <string>

#include "gui/kit/ui.h"

// What a form needs besides text fields and buttons.
namespace tavrin::gui {

/// True if the user wants the other state.
bool checkbox(Ui& ui, std::string_view text, bool checked);

/// A title that folds and unfolds what is indented beneath it.
void collapsible(Ui& ui, std::string_view title, bool& open, const Draw& draw);

struct DropDownSpec {
  const char* name;  ///< Ours, and unique in the window. It is not shown.
  std::string_view face;
  float width;
  std::span<const std::string> entries;
  std::optional<std::size_t> selected;
  std::string_view text_when_empty;
};

/// The index of the entry that was chosen in this frame.
std::optional<std::size_t> drop_down(Ui& ui, const DropDownSpec& list);

}  // namespace tavrin::gui
