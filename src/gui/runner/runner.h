#pragma once

#include <future>
#include <memory>
#include <thread>

#include "async/event.h"
#include "async/runtime.h"
#include "gui/kit/window_queue.h"
#include "gui/runner/events.h"
#include "gui/runner/own_command.h"

namespace tavrin::gui {

/// A thread with an event loop, which runs a window's children and other slow work. No call but
/// `shut_down` waits. Releasing it shuts it down.
class Runner {
 public:
  Runner(Waker wake, Spawner spawner);
  ~Runner();

  /// Fails if a child of that kind runs and has not been told to stop.
  void start(RunnerOp op, RunId run, Arguments args);
  void stop(RunnerOp op);
  std::vector<RunnerEvent> take_events() { return events_->take_all(); }

  /// Runs the task that `job` makes, on the runner's thread, until it ends or the runner does.
  /// `job` is released once it has made the task, which therefore owns all that it uses.
  void spawn(std::move_only_function<Task<>()> job);

  /// As `spawn`, for a task that runs a child of its own: `stopping` is set when the runner shuts
  /// down, and the runner then waits for the task as it does for its children.
  void spawn_with_child(std::move_only_function<Task<>(const async::Event& stopping)> job);

  /// Stops every child. False if the thread had not ended in time and was left behind.
  bool shut_down();

 private:
  class Supervisor;
  struct Address {
    async::Mailbox mailbox;
    Supervisor* supervisor;
  };

  void post(std::move_only_function<void(Supervisor&)> action);

  std::shared_ptr<WindowQueue<RunnerEvent>> events_;
  std::optional<Address> address_;
  std::future<void> stopped_;
  std::thread thread_;
};

}  // namespace tavrin::gui
