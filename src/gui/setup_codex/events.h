#pragma once

#include <string>
#include <variant>

namespace tavrin::gui {

/// A command gives its lines and then `Finished`. Why it could not run comes as a `StderrLine`.
struct CodexTaskEvent {
  struct StdoutLine {
    std::string text;
  };
  struct StderrLine {
    std::string text;
  };
  struct Finished {
    bool success;
  };
  using Any = std::variant<StdoutLine, StderrLine, Finished>;
};

}  // namespace tavrin::gui
