#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "base/time.h"
#include "gui/kit/focus.h"
#include "gui/kit/fonts.h"
#include "gui/kit/geometry.h"
#include "gui/kit/input.h"

namespace tavrin::gui {

struct View {
  Size size;
  float scale = 1;  ///< Physical pixels to a logical one.
  Look look = Look::Light;

  bool operator==(const View&) const = default;
};

/// What a frame asks of its window.
struct FrameRequests {
  Cursor cursor = Cursor::Arrow;
  bool animation = false;
  bool close = false;
};

struct Clipboard {
  std::function<std::string()> read;  ///< Empty when there is no text.
  std::function<void(const std::string&)> write;
};

/// Byte offsets into a field's text, in either order.
struct Selection {
  std::size_t anchor = 0;
  std::size_t cursor = 0;
};

struct FieldState {
  std::optional<Selection> selection;  ///< None until the field has had the focus.
  bool selection_moved = false;        ///< By us, and the toolkit does not know yet.
};

struct OpenPopup {
  std::string name;
  Point position;
};

/// What the kit keeps for one window. Only the kit's own files use it; others go through `Ui`.
struct Context {
  View view;
  Duration time{};
  Clipboard clipboard;
  std::function<void(std::string_view, Rect)> on_text;

  std::optional<KeyPress> key;  ///< Pressed for this frame, until a widget takes it.
  FrameRequests requests;
  bool unsettled = false;  ///< This frame was laid out on a guess and is not to be shown.

  Fonts fonts;
  Focus focus;
  std::map<std::pair<Picture, int>, Bitmap> pictures;
  std::map<WidgetId, FieldState> fields;
  std::optional<OpenPopup> popup;
  float overlay_height = 0;
};

}  // namespace tavrin::gui
