/*
 * Declares the ready-made widgets. Apart from the spinner they return the response for the current
 * frame, so a caller acts on `clicked` right after the call.
 */
#pragma once

#include <optional>

#include "gui/kit/icons.h"
#include "gui/kit/ui.h"

namespace tavrin::gui {

struct ButtonSpec {
  std::string_view text;
  Colour fill;
  float height;
  std::optional<float> min_width{};  ///< None for all the width there is.
  Icon icon = nullptr;
};

WidgetResponse icon_text_button(Ui& ui, const ButtonSpec& button);
WidgetResponse outline_button(Ui& ui, std::string_view text, Size size);
WidgetResponse dotted_link(Ui& ui, std::string_view text, TextStyle style);

// An icon left null takes no room, so the text then starts at the row's own padding.
struct RowSpec {
  Icon icon = nullptr;
  std::string_view text;
  Icon trailing_icon = nullptr;
  bool enabled = true;
};

WidgetResponse action_row(Ui& ui, const RowSpec& row);

struct CardSpec {
  Picture picture;
  std::string_view text;
  float width;
  bool enabled = true;
};

inline constexpr float tool_card_height = 72;

WidgetResponse tool_card(Ui& ui, const CardSpec& card);

/// Keeps the window drawing while it is shown.
void spinner(Ui& ui);

}  // namespace tavrin::gui
