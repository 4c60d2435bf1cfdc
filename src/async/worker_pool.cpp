#include "async/worker_pool.h"

#include <algorithm>
#include <utility>

#include "platform/thread_name.h"

namespace tavrin::async::detail {

WorkerPool::~WorkerPool() {
  const std::scoped_lock lock(mutex_);
  stopping_ = true;
  changed_.notify_all();
}

void WorkerPool::submit(Job job) {
  const std::scoped_lock lock(mutex_);
  queue_.push_back(std::move(job));
  const std::size_t limit = std::max(1U, std::thread::hardware_concurrency());
  if (threads_.size() < std::min(++unfinished_, limit)) threads_.emplace_back([this] { work(); });
  changed_.notify_one();
}

bool WorkerPool::idle() {
  const std::scoped_lock lock(mutex_);
  return unfinished_ == 0;
}

void WorkerPool::work() {
  platform::name_this_thread("tavrin-worker");
  std::unique_lock lock(mutex_);
  while (true) {
    changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    std::exchange(job, nullptr)();
    lock.lock();
    --unfinished_;
  }
}

}  // namespace tavrin::async::detail
