#pragma once

#include "gui/kit/ui.h"

namespace tavrin::gui {

struct FrameStyle {
  Margins margins;
  Colour fill = transparent;
  Stroke border{transparent};
  float radius = 0;
};

/// A box as wide as the column and as high as what is drawn in it.
Rect frame(Ui& ui, const FrameStyle& style, const Draw& draw);

enum class Scroll { Free, FollowEnd };

/// A column inside the margins of `area`, which scrolls when it is higher. Each name keeps its own
/// position. `FollowEnd` stays at the end as the column grows, until the user scrolls away.
void scroll_area(const Ui& ui, const char* name, Rect area, Margins margins, Scroll scroll,
                 const Draw& draw);

struct ModalResponse {
  float height;
  bool dismissed;  ///< By Escape or by a click beside it.
};

/// A dialog over the dimmed window, whose contents are `width` wide. Draw it last.
ModalResponse modal(const Ui& ui, float width, const Draw& draw);

/// A window has at most one popup open. Escape or a click beside it closes it.
void open_popup(const Ui& ui, std::string_view name, Point position);
void close_popup(const Ui& ui);

/// Draws the popup of that name, if it is the open one.
void popup(const Ui& ui, std::string_view name, float width, const Draw& draw);

}  // namespace tavrin::gui
