/*
 * Runs tasks in the background on the current thread's loop, and lets handles and groups stop,
 * cancel or await them. Handles and waits share one record per task, and the task counts as
 * running for as long as that record holds its body.
 */
#include "async/spawn.h"

#include "async/loop.h"
#include "base/panic.h"

namespace tavrin::async {
namespace {

Task<> panic_on_failure(Task<> task) {
  try {
    co_await task;
  } catch (...) {
    panic_on_exception();
  }
}

// Holds the record itself, so the wait stays valid after the handle is gone.
Task<> wait_until_ended(std::shared_ptr<detail::Spawned> task) {
  while (task && task->body) co_await task->ended.wait();
}

}  // namespace

bool TaskHandle::running() const { return task_ && task_->body; }

void TaskHandle::stop() noexcept {
  if (task_ && task_->body) task_->stop();
}

void TaskHandle::cancel() noexcept {
  if (const auto task = std::exchange(task_, nullptr)) task->cancel();
}

Task<> TaskHandle::finished() const { return wait_until_ended(task_); }

TaskHandle spawn(Task<> task) {
  auto spawned = std::make_shared<detail::Spawned>();
  spawned->body = panic_on_failure(std::move(task));
  spawned->first_turn.coroutine = detail::Driver::coroutine(*spawned->body);
  spawned->first_turn.task = spawned.get();
  // Only queued here, so none of the task's code runs before `spawn` returns.
  spawned->first_turn.move_before(detail::Loop::current().ready());
  return TaskHandle(std::move(spawned));
}

detail::ShieldedWait::ShieldedWait() : task_(Loop::current().running()) {
  if (task_) ++task_->shielded_waits;
}

detail::ShieldedWait::~ShieldedWait() {
  if (task_) --task_->shielded_waits;
}

void TaskGroup::spawn(Task<> task) {
  forget_ended();
  tasks_.push_back(async::spawn(std::move(task)));
}

std::size_t TaskGroup::size() {
  forget_ended();
  return tasks_.size();
}

void TaskGroup::forget_ended() {
  tasks_.remove_if([](const TaskHandle& task) { return !task.running(); });
}

}  // namespace tavrin::async
