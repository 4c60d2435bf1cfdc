/*
 * Runs one command at a time as a child of the host and follows it through events. An exit either
 * starts the follow-up or yields the final result, and an empty `running_` means idle.
 */
#include "gui/menubar/actions.h"

#include "base/text.h"

namespace tavrin::gui {

Action bless_action(const std::string& selector) {
  Action action{.args = {"bless"}, .label = "Choosing sandbox…"};
  // The selector "-x" gives `bless -- -x`, while "x" gives `bless x`.
  if (selector.starts_with('-')) action.args.emplace_back("--");
  action.args.push_back(selector);
  return action;
}

void Actions::start(Action action) {
  const RunId id = host_.start_child(RunnerOp::Action, action.args);
  running_ = Running{id, std::move(action)};
}

void Actions::cancel() {
  host_.stop_child(RunnerOp::Action);
  // Events that still arrive from the stopped run then find nothing to match, and are ignored.
  running_.reset();
}

std::optional<ActionEnd> Actions::on_event(const RunnerEvent& event) {
  if (!running_ || running_->id != event.run) return std::nullopt;
  if (const auto* exited = std::get_if<RunnerEvent::Exited>(&event.report)) {
    return on_exit(exited->code);
  }
  if (const auto* failed = std::get_if<RunnerEvent::Failed>(&event.report)) {
    running_.reset();
    return ActionEnd{.failure = failed->message};
  }
  const std::string& line = std::get<RunnerEvent::Output>(event.report).line;
  // Blank lines are skipped, so that a failure shows the last line that says something.
  if (!trim(line).empty()) running_->last_output_line = line;
  return std::nullopt;
}

std::optional<ActionEnd> Actions::on_exit(std::optional<int> code) {
  auto [id, action, last_output_line] = *std::exchange(running_, std::nullopt);
  // A missing exit code also differs from 0, and counts as a failure.
  if (code != 0) return ActionEnd{.failure = last_output_line, .refresh = action.refresh_after};
  if (action.follow_up.empty()) return ActionEnd{.refresh = action.refresh_after};
  // Moving the follow-up out leaves it empty, so the second exit ends the action.
  action.args = std::exchange(action.follow_up, {});
  start(std::move(action));
  return std::nullopt;
}

std::optional<Progress> Actions::progress() const {
  if (!running_) return std::nullopt;
  Progress progress{.label = running_->action.label};
  if (running_->action.args.front() == "login") {
    progress.hint = "Complete sign-in in your browser to continue.";
  }
  return progress;
}

}  // namespace tavrin::gui
