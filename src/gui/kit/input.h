#pragma once

namespace tavrin::gui {

enum class MouseButton { Primary, Secondary };
enum class Cursor { Arrow, Hand, Text };

/// The keys that mean something besides the text they type.
enum class Key {
  Tab,
  Enter,
  Escape,
  Space,
  Left,
  Right,
  Up,
  Down,
  Home,
  End,
  Backspace,
  Delete,
  Insert,
  A,
  C,
  V,
  X,
  Y,
  Z,
};

struct KeyPress {
  Key key;
  bool control = false;
  bool shift = false;
};

}  // namespace tavrin::gui
