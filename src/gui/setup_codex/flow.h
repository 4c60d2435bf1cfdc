#pragma once

#include <string_view>

#include "gui/setup_codex/events.h"
#include "gui/setup_codex/model.h"

namespace tavrin::gui {

/// All that the flow does to the world.
class CodexHost {
 public:
  virtual ~CodexHost() = default;

  /// In the container. Its events are to be given to `CodexFlow::on_event`.
  virtual void run(std::string command) = 0;
  virtual void bring_to_front() = 0;

  // These two throw an `Error`.
  virtual void open_link(std::string_view url) = 0;
  virtual void open_codex_settings() = 0;
};

/// Installs the Codex CLI, signs it out and signs it in. A step has succeeded only if its command
/// has both said so and exited with zero.
class CodexFlow {
 public:
  /// Starts the installation, unless Codex is signed in already.
  CodexFlow(CodexHost& host, bool in_codex);

  const CodexModel& model() const { return model_; }

  void perform(const CodexAction& action);
  void on_event(const CodexTaskEvent::Any& event);

 private:
  enum class Step { Install, SignOut, SignIn };

  void start(Step step);
  void on_stdout(const std::string& line);
  void on_stderr(const std::string& line);
  void on_finished(bool success);
  void advance();
  void open_link(std::string_view url);
  void open_settings();

  CodexHost& host_;
  CodexModel model_;
  Step step_ = Step::Install;
  std::optional<std::string> last_stderr_;
  bool marker_seen_ = false;
};

}  // namespace tavrin::gui
