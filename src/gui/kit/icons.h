/*
 * Declares icons that share one signature, so that code can hold or pass any of them as an Icon, a
 * plain function pointer. The caller chooses the box and the colour, and the icon adds its own
 * stroke widths.
 */
#pragma once

#include "gui/kit/painter.h"

namespace tavrin::gui {

/// Draws into a square box.
using Icon = void (*)(const Painter& painter, Rect box, Colour colour);

// Filled, as is icon_stop; the others are drawn with strokes.
void icon_play(const Painter& painter, Rect box, Colour colour);
void icon_stop(const Painter& painter, Rect box, Colour colour);
void icon_reset(const Painter& painter, Rect box, Colour colour);
void icon_trash(const Painter& painter, Rect box, Colour colour);
void icon_folder(const Painter& painter, Rect box, Colour colour);
void icon_switch(const Painter& painter, Rect box, Colour colour);
void icon_external(const Painter& painter, Rect box, Colour colour);
void icon_check(const Painter& painter, Rect box, Colour colour);
// Points are fractions of the box, so a box that is not square distorts the angle.
void icon_chevron_down(const Painter& painter, Rect box, Colour colour);
void icon_chevron_right(const Painter& painter, Rect box, Colour colour);
void icon_key(const Painter& painter, Rect box, Colour colour);
void icon_person_with_key(const Painter& painter, Rect box, Colour colour);

/// Its box is 0.7 as wide as it is high.
void icon_back(const Painter& painter, Rect box, Colour colour);

}  // namespace tavrin::gui
