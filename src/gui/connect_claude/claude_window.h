#pragma once

#include "gui/kit/instructions.h"
#include "gui/kit/window.h"

namespace tavrin::gui {

/// How to add the sandbox to Claude Code Desktop as an SSH host.
class ClaudeWindow final : public WindowContents {
 public:
  /// `open_claude` may throw an `Error`.
  explicit ClaudeWindow(std::function<void()> open_claude) : open_claude_(std::move(open_claude)) {}

  void draw(Ui& ui) override;

 private:
  void draw_steps(Ui& ui);
  void draw_fields(Ui& ui);
  void open_claude(const Ui& ui);

  std::function<void()> open_claude_;
  TimedText toast_;
  TimedText copied_;
};

}  // namespace tavrin::gui
