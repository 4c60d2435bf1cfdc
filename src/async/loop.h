#pragma once

// The inside of the runtime. Only async/ includes this.

#include <map>
#include <memory>
#include <mutex>
#include <optional>

#include <boost/asio/io_context.hpp>

#include "async/runtime.h"
#include "async/spawn.h"
#include "async/wait_queue.h"
#include "async/worker_pool.h"

namespace tavrin::async::detail {

struct Spawned : std::enable_shared_from_this<Spawned> {
  /// Destroys the coroutine, unless it is the one that is running.
  void cancel() noexcept;
  /// Cancels the coroutine, unless it waits for a shielded step: then at its next wait after it.
  void stop() noexcept;
  bool due_to_end() const { return cancelled || (stopping && shielded_waits == 0); }

  std::optional<Task<>> body;
  Sleeper first_turn;
  WaitQueue ended;
  bool cancelled = false;
  bool stopping = false;
  int shielded_waits = 0;
};

struct Inbox {
  std::mutex mutex;
  boost::asio::io_context* io = nullptr;
};

class Loop {
 public:
  using Timers = std::multimap<Instant, WaitQueue*>;

  explicit Loop(std::unique_ptr<Clock> clock);
  ~Loop();

  /// This thread's; it is a panic to have none.
  static Loop& current();

  /// Runs until `task` and the shielded tasks have ended.
  void run(const TaskHandle& task);

  boost::asio::io_context& io() { return io_; }
  Mailbox mailbox() const { return Mailbox(inbox_); }
  Instant now() const { return clock_->now(); }
  Link& ready() { return ready_; }
  Spawned* running() const { return running_; }
  Timers& timers() { return timers_; }
  TaskGroup& shielded() { return shielded_; }
  /// The steps that `shield` runs, and a queue woken as each ends.
  Link& shielded_steps() { return shielded_steps_; }
  WaitQueue& shielded_step_ended() { return shielded_step_ended_; }
  WorkerPool& workers() { return workers_; }

 private:
  void run_ready_tasks();
  void wake_due_timers();
  void wait_for_events();

  std::unique_ptr<Clock> clock_;
  boost::asio::io_context io_{1};
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
  WorkerPool workers_;
  Link ready_;
  Timers timers_;
  Spawned* running_ = nullptr;
  Link shielded_steps_;
  WaitQueue shielded_step_ended_;
  TaskGroup shielded_;
};

}  // namespace tavrin::async::detail
