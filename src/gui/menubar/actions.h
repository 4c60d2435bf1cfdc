#pragma once

#include "gui/menubar/host.h"
#include "gui/menubar/model.h"

namespace tavrin::gui {

/// A command that runs once, under a progress label.
struct Action {
  std::vector<std::string> args;
  std::string label;
  std::vector<std::string> follow_up;  ///< Runs next, under the same label, if it succeeds.
  bool refresh_after = true;
  bool stops_services = false;
};

/// The selector comes from the host, and is never taken for an option.
Action bless_action(const std::string& selector);

struct ActionEnd {
  std::optional<std::string> failure;
  bool refresh = false;
};

/// The one action that runs at a time.
class Actions {
 public:
  explicit Actions(Host& host) : host_(host) {}

  void start(Action action);

  /// Nothing more is heard of it.
  void cancel();

  /// Gives a result when the action, with its follow-up, has ended.
  std::optional<ActionEnd> on_event(const RunnerEvent& event);

  bool busy() const { return running_.has_value(); }
  bool keeps_services_stopped() const { return running_ && running_->action.stops_services; }
  std::optional<Progress> progress() const;

 private:
  struct Running {
    RunId id;
    Action action;
    std::string last_output_line = "the command failed";
  };

  std::optional<ActionEnd> on_exit(std::optional<int> code);

  Host& host_;
  std::optional<Running> running_;
};

}  // namespace tavrin::gui
