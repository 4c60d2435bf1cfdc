/*
 * Shows the tool window, kept above other windows, with a link that opens a new Claude Code
 * session, and blocks until it is closed.
 */
#include "gui/connect_claude/connect_claude.h"

#include "gui/connect_claude/claude_window.h"
#include "logging/breakaway.h"
#include "platform/launch.h"

namespace tavrin::gui {

void run_connect_claude(Theme theme) {
  Window window(
      {.title = "Connect Claude", .size = tool_window_size, .theme = theme, .always_on_top = true});
  ClaudeWindow contents([] { platform::open_url("claude://code/new", logging::log_breakaway); });
  window.run(contents);
}

}  // namespace tavrin::gui
