#pragma once

#include "gui/menubar/host.h"
#include "gui/menubar/model.h"

namespace tavrin::gui {

/// Whether Codex is signed in inside the sandbox.
class CodexCheck {
 public:
  explicit CodexCheck(Host& host) : host_(host) {}

  CodexState state() const { return state_; }
  bool is_pending() const { return pending_.has_value(); }

  /// Supersedes a check that is still running.
  void start() {
    state_ = CodexState::Checking;
    pending_ = host_.start_codex_check();
  }

  void on_result(RunId run, CodexState result) {
    if (pending_ != run) return;
    pending_.reset();
    state_ = result;
  }

  /// A stopped sandbox looks signed out, and setting Codex up would then really sign it out. So a
  /// verdict holds only while the same sandbox keeps running.
  void on_status(const StatusSnapshot& status) {
    std::optional<std::string> running;
    if (status.state == MenubarState::SandboxRunning) running = status.container_id.value_or("");
    if (running && running != running_sandbox_) start();
    running_sandbox_ = running;
  }

 private:
  Host& host_;
  CodexState state_ = CodexState::Checking;
  std::optional<RunId> pending_;
  std::optional<std::string> running_sandbox_;
};

}  // namespace tavrin::gui
