#pragma once

#include <optional>
#include <string>
#include <vector>

#include "gui/kit/ui.h"

namespace tavrin::gui {

struct TextSpan {
  std::string_view text;
  TextStyle style = TextStyle::Body;
  std::optional<Colour> colour{};  ///< By default that of text, or of a link.
  bool is_link = false;            ///< Underlined while the pointer is over it.
};

/// The spans as one text that wraps at the available width. True if a link in it was clicked.
bool paragraph(Ui& ui, const std::vector<TextSpan>& spans);

/// Wraps at the available width.
void label(Ui& ui, std::string_view text, TextStyle style = TextStyle::Body,
           std::optional<Colour> colour = {});

/// Small and weak.
void hint_label(Ui& ui, std::string_view text);

/// On one line, cut with an ellipsis to `max_width`.
void truncated_label(Ui& ui, std::string_view text, TextStyle style, Colour colour,
                     float max_width);

}  // namespace tavrin::gui
