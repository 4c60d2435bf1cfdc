#pragma once

#include <set>
#include <string_view>

#include "gui/kit/bitmap.h"

struct ImFont;

namespace tavrin::gui {

/// Each is one row of the table in fonts.cpp.
enum class TextStyle {
  Body,          ///< Regular, 14
  Detail,        ///< Regular, 13
  Caption,       ///< Regular, 12
  Small,         ///< Regular, 11.5
  Button,        ///< Medium, 14
  Badge,         ///< Medium, 12
  Heading,       ///< Semibold, 17
  Strong,        ///< Semibold, 14
  StrongDetail,  ///< Semibold, 13
  Monospace,     ///< 13
  Brand,         ///< Regular, 17
};

/// The toolkit's glyph atlas. It starts with Western text, and grows by the characters it meets.
class Fonts {
 public:
  /// Between frames: builds the atlas anew if the scale has changed or characters were missing.
  void install(float scale);

  /// The style's font, to measure or draw `text` with.
  ImFont& font_for(TextStyle style, std::string_view text = {});

  /// Whether this frame has used a character that the next `install` will add.
  bool incomplete() const { return incomplete_; }

 private:
  float scale_ = 0;
  bool incomplete_ = false;
  std::set<char16_t> extra_characters_{u'—', u'’', u'•', u'…', u'›', u'→'};
  Bitmap atlas_;
};

}  // namespace tavrin::gui
