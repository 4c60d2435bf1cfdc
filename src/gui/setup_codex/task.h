#pragma once

#include <memory>
#include <string>

#include "gui/runner/runner.h"
#include "gui/setup_codex/events.h"

namespace tavrin::gui {

/// Runs shell commands in the active workspace, away from the window's thread. They share one
/// session, which is opened by the first and again after it has failed.
class CodexTasks {
 public:
  explicit CodexTasks(const Waker& wake);

  /// Only one may run at a time.
  void spawn_codex_command(std::string command);
  std::vector<CodexTaskEvent::Any> take_events();

 private:
  class Remote;

  std::shared_ptr<Remote> remote_;
  Runner runner_;
};

}  // namespace tavrin::gui
