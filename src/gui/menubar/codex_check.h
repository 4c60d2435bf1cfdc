#pragma once

#include <array>
#include <utility>

#include "gui/menubar/host.h"
#include "gui/menubar/model.h"
#include "logging/log.h"

namespace tavrin::gui {

/// Whether Codex is signed in inside the sandbox.
class CodexCheck {
 public:
  explicit CodexCheck(Host& host) : host_(host) {}

  CodexState state() const { return state_; }
  bool is_pending() const { return pending_.has_value(); }

  /// Unless one is pending: a check that hangs must not gather others behind it. It ends by itself.
  void start() {
    if (pending_) return;
    state_ = CodexState::Checking;
    pending_ = host_.start_codex_check();
  }

  void on_result(RunId run, CodexState result) {
    if (pending_ != run) return;
    pending_.reset();
    if (std::exchange(outdated_, false)) return start();
    state_ = result;
    constexpr std::array<std::string_view, 5> names{"checking", "signed_in", "signed_out",
                                                    "check_failed", "timed_out"};
    logging::emit_info_record(menubar_log_target, "codex_checked",
                              {{"state", names.at(std::to_underlying(result))}});
  }

  /// A stopped sandbox looks signed out, and setting Codex up would then really sign it out. So a
  /// verdict holds only while the same sandbox keeps running.
  void on_status(const StatusSnapshot& status) {
    std::optional<std::string> running;
    if (status.state == MenubarState::SandboxRunning) running = status.container_id.value_or("");
    if (running && running != running_sandbox_) {
      // The pending check may have looked at the sandbox before.
      outdated_ = is_pending();
      start();
    }
    running_sandbox_ = running;
  }

 private:
  Host& host_;
  CodexState state_ = CodexState::Checking;
  std::optional<RunId> pending_;
  bool outdated_ = false;
  std::optional<std::string> running_sandbox_;
};

}  // namespace tavrin::gui
