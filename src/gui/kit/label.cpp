/*
 * Breaks styled text into lines and draws it, with links that can be clicked. A paragraph splits
 * its spans into measured characters, takes off one line after another, joins neighbouring
 * characters of a span into pieces again, and draws these once the size of the whole is known. The
 * other labels build on this, except truncated_label, which stays on one line and paints directly.
 * Pieces view the caller's text and point at its spans, so both must outlive the call.
 */
#include "gui/kit/label.h"

#include <algorithm>
#include <span>

#include "base/text.h"

namespace tavrin::gui {
namespace {

constexpr float line_gap = 2;

// Widths are sums of scaled advances, and a text that was measured to fit must still fit.
constexpr float rounding_slack = 0.01F;

/// Some of one span's text: at first one character, in the end all that is on one line.
struct Piece {
  // Also the identity by which join tells whether two pieces belong together.
  const TextSpan* span;
  std::string_view text;
  Size size;
};

struct Line {
  std::vector<Piece> pieces;
  Size size;
};

std::vector<Piece> characters_of(const Painter& painter, std::span<const TextSpan> spans) {
  std::vector<Piece> characters;
  for (const TextSpan& span : spans) {
    for (std::string_view rest = span.text; !rest.empty();) {
      // Must not be empty while text remains, or the loop would not end.
      const std::string_view character = first_characters(rest, 1);
      characters.push_back({&span, character, painter.measure(character, span.style)});
      rest.remove_prefix(character.size());
    }
  }
  return characters;
}

/// At least one, unless there are none.
std::size_t count_fitting(std::span<const Piece> characters, float width) {
  std::size_t count = 0;
  for (const Piece& character : characters) {
    width -= character.size.width;
    // The first character counts even if it is too wide, so take_line makes progress at any width.
    // With characters 6 wide, a width of 12 holds two and a width of 5 still holds one.
    if (count > 0 && width < -rounding_slack) break;
    ++count;
  }
  return count;
}

/// Takes the next line off `rest`, and drops the blank or the line feed at which it ends.
std::span<const Piece> take_line(std::span<const Piece>& rest, float width) {
  const std::size_t fitting = count_fitting(rest, width);
  std::optional<std::size_t> gap;
  // Looks one character past those that fit, since a blank or line feed there is dropped and needs
  // no room. If two characters fit, "ab cd" gives "ab" and leaves "cd". If four fit, the last
  // blank among them is still the one after "ab", so the line is the same.
  for (std::size_t i = 0; i <= fitting && i < rest.size(); ++i) {
    // A line feed ends the line at once, a blank only if the rest does not fit whole. With
    // neither, a long word is cut where the room ends.
    if (rest[i].text == "\n" || (rest[i].text == " " && fitting < rest.size())) gap = i;
    if (rest[i].text == "\n") break;
  }
  const std::span line = rest.first(gap.value_or(fitting));
  rest = rest.subspan(gap ? *gap + 1 : fitting);
  return line;
}

Line join(std::span<const Piece> characters, float least_height) {
  Line line{.size = {0, least_height}};
  for (const Piece& next : characters) {
    line.size = {line.size.width + next.size.width, std::max(line.size.height, next.size.height)};
    if (line.pieces.empty() || line.pieces.back().span != next.span) {
      line.pieces.push_back(next);
    } else {
      Piece& last = line.pieces.back();
      // Characters are dropped only at the ends of lines, so those of one span within a line
      // adjoin in memory and one view can cover them.
      last.text = {last.text.begin(), next.text.end()};
      last.size.width += next.size.width;
    }
  }
  return line;
}

bool draw_piece(const Ui& ui, const Piece& piece, Rect rect) {
  const TextSpan& span = *piece.span;
  const Colour colour =
      span.colour.value_or(span.is_link ? ui.palette().hyperlink : ui.palette().text);
  ui.painter().text(rect.origin(), piece.text, span.style, colour);
  if (!span.is_link) return false;
  // A link that wraps has a piece on each line, and each reacts and is underlined by itself.
  const WidgetResponse response = ui.interact(rect, piece.text);
  if (response.hovered) ui.painter().fill({rect.x, rect.bottom() - 1, rect.width, 1}, colour);
  return response.clicked;
}

bool draw_line(Ui& ui, const Line& line) {
  Ui row = ui.within(ui.allocate(line.size), Flow::Right);
  // Blanks are part of the text, so spacing would widen the row beyond the size measured for it.
  row.set_spacing(0);
  bool clicked = false;
  for (const Piece& piece : line.pieces) clicked |= draw_piece(ui, piece, row.allocate(piece.size));
  return clicked;
}

std::string with_ellipsis(const Painter& painter, const TextSpan& span, float width) {
  constexpr std::string_view ellipsis = "…";
  // The ellipsis takes its room first. Blanks left before it are trimmed, so the result can be
  // shorter than the room allows.
  const float room = width - painter.measure(ellipsis, span.style).width;
  const std::size_t count = count_fitting(characters_of(painter, {&span, 1}), room);
  return std::string(trim_end(first_characters(span.text, count))).append(ellipsis);
}

}  // namespace

bool paragraph(Ui& ui, const std::vector<TextSpan>& spans) {
  const std::vector<Piece> characters = characters_of(ui.painter(), spans);
  std::vector<Line> lines;
  Size size;
  for (std::span rest = characters; !rest.empty();) {
    // Read before take_line shortens `rest`. Two line feeds in a row make a line without pieces,
    // which gets its height from here.
    const float least_height = rest.front().size.height;
    const Line& line =
        lines.emplace_back(join(take_line(rest, ui.available_width()), least_height));
    size.width = std::max(size.width, line.size.width);
    // No gap after the last line: three lines of 16 make 52. The column below must use the same
    // gap to fill this size exactly.
    size.height += line.size.height + (rest.empty() ? 0 : line_gap);
  }

  const Flow flow = ui.flow() == Flow::DownCentred ? Flow::DownCentred : Flow::Down;
  Ui column = ui.within(ui.allocate(size), flow);
  column.set_spacing(line_gap);
  bool clicked = false;
  // The |= does not short-circuit, so the lines after a clicked link are still drawn.
  for (const Line& line : lines) clicked |= draw_line(column, line);
  return clicked;
}

void label(Ui& ui, std::string_view text, TextStyle style, std::optional<Colour> colour) {
  paragraph(ui, {{text, style, colour}});
}

void hint_label(Ui& ui, std::string_view text) {
  label(ui, text, TextStyle::Small, ui.palette().weak_text);
}

void truncated_label(Ui& ui, std::string_view text, TextStyle style, Colour colour,
                     float max_width) {
  const Painter painter = ui.painter();
  std::string line = flatten_to_one_line(text);
  if (painter.measure(line, style).width > max_width + rounding_slack) {
    // The span views `line`, which is replaced only after the new string is complete.
    line = with_ellipsis(painter, {line, style}, max_width);
  }
  painter.text(ui.allocate(painter.measure(line, style)).origin(), line, style, colour);
}

}  // namespace tavrin::gui
