#pragma once

#include <deque>
#include <optional>
#include <string>

namespace tavrin::gui {

enum class CodexPane { Install, SignIn, Done };

/// On the first two panes a command is running unless there is an error.
struct CodexModel {
  CodexPane pane = CodexPane::Install;
  std::deque<std::string> output;  ///< The last lines of the command's standard output.
  std::optional<std::string> error;
};

struct CodexAction {
  enum class Kind { Retry, OpenLink, OpenSettings };

  Kind kind;
  std::string link{};

  bool operator==(const CodexAction&) const = default;
};

}  // namespace tavrin::gui
