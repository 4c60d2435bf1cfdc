#pragma once

#include "gui/kit/ui.h"

// What the pages of the wizard and of the tool windows have in common.
namespace tavrin::gui {

inline constexpr float page_margin = 28;
inline constexpr float page_footer_height = 60;
inline constexpr float window_button_height = 30;

/// The row for the buttons, along the bottom of `page`.
Rect page_footer(Rect page);

/// True if it was clicked.
bool window_button(Ui& ui, std::string_view text);

/// A spinner over a title and perhaps a detail, all centred.
void busy_row(Ui& ui, std::string_view title, std::string_view detail = {});

void error_line(Ui& ui, std::string_view text);

}  // namespace tavrin::gui
