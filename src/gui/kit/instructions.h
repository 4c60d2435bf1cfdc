#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/time.h"
#include "gui/kit/label.h"

// The widgets of a window that tells how to connect a tool to the sandbox.
namespace tavrin::gui {

inline constexpr Size tool_window_size{540, 480};

/// The tool's mark joined to ours, then the heading and the introduction.
void tool_window_header(Ui& ui, Picture tool, std::string_view heading, std::string_view intro);

inline TextSpan emphasized(std::string_view text) { return {text, TextStyle::Strong}; }

void step_row(Ui& ui, int number, const std::vector<TextSpan>& pieces);

/// Draws in line with the text of the steps.
void under_step(Ui& ui, const Draw& draw);

void hint_row(Ui& ui, std::string_view text);

/// A button that leads out of this program. True if it was clicked.
bool open_link_row(Ui& ui, std::string_view text);

/// A text that is shown until a time on the window's clock.
class TimedText {
 public:
  void show(const Ui& ui, std::string text, Duration length);
  std::optional<std::string_view> current(const Ui& ui) const;

 private:
  std::string text_;
  Duration until_{};
};

void value_row(Ui& ui, std::string_view name, std::string_view value);

/// A click puts the value on the clipboard, and for a moment into `copied`.
void copyable_value_row(Ui& ui, std::string_view name, std::string_view value, TimedText& copied);

}  // namespace tavrin::gui
