/*
 * Drives the tasks of one thread. `run` alternates between resuming ready coroutines and waiting
 * for Asio events or the earliest timer, until its task and the shielded ones have ended. Waking a
 * `WaitQueue` only moves its sleepers to the ready list, so a woken task resumes later, from
 * `run_ready_tasks`. Other threads enter through the `Inbox`, whose pointer is cleared under its
 * mutex when the loop goes.
 */
#include "async/loop.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include "base/panic.h"

namespace tavrin::async {
namespace detail {
namespace {

// Tasks that keep waking each other must not starve input and output.
constexpr int turns_between_polls = 64;

thread_local Loop* current_loop = nullptr;

}  // namespace

Loop::Loop(std::unique_ptr<Clock> clock) : clock_(std::move(clock)) {
  if (current_loop) panic("this thread already has a runtime");
  current_loop = this;
  inbox_->io = &io_;
}

Loop::~Loop() {
  // Done first, while `current` still works: the end of a shielded step calls it.
  shielded_ = {};
  {
    const std::scoped_lock lock(inbox_->mutex);
    inbox_->io = nullptr;
  }
  current_loop = nullptr;
}

Loop& Loop::current() {
  if (!current_loop) panic("this thread has no runtime");
  return *current_loop;
}

void Loop::run(const TaskHandle& task) {
  io_.restart();
  // Without it `run_one` would return at once whenever no operation is outstanding.
  const auto keep_waiting = boost::asio::make_work_guard(io_);
  while (true) {
    run_ready_tasks();
    if (!task.running() && shielded_.size() == 0) return;
    wait_for_events();
    wake_due_timers();
  }
}

void Loop::run_ready_tasks() {
  for (int turn = 0; turn < turns_between_polls && ready_.linked(); ++turn) {
    auto& sleeper = static_cast<Sleeper&>(ready_.next());
    sleeper.unlink();
    // Keeps the task alive if the coroutine drops its last handle during this turn.
    const std::shared_ptr<Spawned> task = sleeper.task->shared_from_this();
    running_ = task.get();
    sleeper.coroutine.resume();
    running_ = nullptr;
    // A cancel during the turn only set a flag, since a running coroutine can't be destroyed. Now
    // that it is suspended or done, this frees it and wakes whoever waits on `ended`.
    if (task->due_to_end() || Driver::coroutine(*task->body).done()) task->cancel();
  }
}

void Loop::wake_due_timers() {
  const Instant time = now();
  for (auto timer = timers_.begin(); timer != timers_.end() && timer->first <= time; ++timer) {
    timer->second->wake_all();
  }
}

// With a timer 50 ms away and no event ready, the clock may jump there only if the workers are
// idle; otherwise this blocks for up to 50 ms.
void Loop::wait_for_events() {
  const Instant deadline = timers_.empty() ? Instant::max() : timers_.begin()->first;
  if (ready_.linked() || deadline <= now()) {
    io_.poll();
  } else if (timers_.empty()) {
    io_.run_one();
  } else if (io_.poll_one() == 0 && !(workers_.idle() && clock_->skip_to(deadline))) {
    io_.run_one_for(deadline - now());
  }
}

void Spawned::cancel() noexcept {
  cancelled = true;
  if (current_loop && current_loop->running() == this) return;
  first_turn.unlink();
  // Out of the member first: the task's own destructors may come back here.
  std::exchange(body, std::nullopt).reset();
  ended.wake_all();
}

void Spawned::stop() noexcept {
  stopping = true;
  // A task that stops itself runs on to its next wait, where `due_to_end` is asked.
  if (shielded_waits == 0 && !(current_loop && current_loop->running() == this)) cancel();
}

}  // namespace detail

using detail::Loop;

void WaitQueue::Wait::await_suspend(std::coroutine_handle<> coroutine) noexcept {
  sleeper_.coroutine = coroutine;
  sleeper_.task = Loop::current().running();
  sleeper_.move_before(queue_);
}

void WaitQueue::wake_all() noexcept {
  while (sleepers_.linked()) sleepers_.next().move_before(Loop::current().ready());
}

// Queues the caller behind the tasks that are already ready, so they run first.
WaitQueue::Wait yield() { return WaitQueue::Wait(Loop::current().ready()); }

void Mailbox::post(std::move_only_function<void()> action) const {
  const std::scoped_lock lock(inbox_->mutex);
  if (inbox_->io) boost::asio::post(*inbox_->io, std::move(action));
}

Mailbox mailbox() { return Loop::current().mailbox(); }

Runtime::Runtime(std::unique_ptr<Clock> clock) : loop_(std::make_unique<Loop>(std::move(clock))) {}

Runtime::~Runtime() = default;

void Runtime::run_to_end(Task<> task) {
  std::exception_ptr failure;
  const auto keep_failure = [](Task<> body, std::exception_ptr& kept) -> Task<> {
    try {
      co_await body;
    } catch (...) {
      kept = std::current_exception();
    }
  };
  // A failure is rethrown only after the shielded tasks have ended too.
  loop_->run(spawn(keep_failure(std::move(task), failure)));
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tavrin::async
