/*
 * Runs jobs on threads that take them from one queue under one mutex. submit queues a job and may
 * start a thread; the threads loop in work until the pool has ended and the queue is empty. They
 * share ownership of the state, so a detached thread can still use it once the pool is gone.
 */
#include "async/worker_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/thread_name.h"

namespace tavrin::async::detail {

struct Queued {
  WorkerPool::Job job;
  std::stop_token given_up;
};

/// What the threads share with the pool, and keep while they finish a job after its end.
struct WorkerPool::Shared {
  explicit Shared(std::size_t most_threads) : most_threads(most_threads) {}

  void work(std::size_t thread);

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<Queued> queue;
  std::size_t unfinished = 0;
  /// Whether each thread runs a job.
  std::vector<bool> busy;
  const std::size_t most_threads;
  bool ended = false;
};

void WorkerPool::Shared::work(std::size_t thread) {
  platform::name_this_thread("tavrin-worker");
  std::unique_lock lock(mutex);
  while (true) {
    changed.wait(lock, [this] { return ended || !queue.empty(); });
    if (queue.empty()) return;
    Queued next = std::move(queue.front());
    queue.pop_front();
    busy[thread] = true;
    lock.unlock();
    // Its caller is gone, and nobody would take its result.
    if (!next.given_up.stop_requested()) std::exchange(next.job, nullptr)();
    // Destroys a skipped job, and the token, while the mutex is free, so that their destructors do
    // not hold up the other threads.
    next = {};
    lock.lock();
    busy[thread] = false;
    --unfinished;
  }
}

WorkerPool::WorkerPool(std::size_t most_threads)
    : shared_(std::make_shared<Shared>(std::max<std::size_t>(1, most_threads))) {}

WorkerPool::~WorkerPool() {
  std::deque<Queued> dropped;
  std::vector<bool> busy;
  {
    const std::scoped_lock lock(shared_->mutex);
    shared_->ended = true;
    dropped.swap(shared_->queue);
    shared_->unfinished -= dropped.size();
    // A thread that is not busy now will find the queue empty and return, so joining it is quick;
    // a busy one may run on for long.
    busy = shared_->busy;
    shared_->changed.notify_all();
  }
  for (std::size_t thread = 0; thread < threads_.size(); ++thread) {
    if (busy[thread]) {
      threads_[thread].detach();
    } else {
      threads_[thread].join();
    }
  }
}

void WorkerPool::submit(Job job, std::stop_token given_up) {
  Shared& shared = *shared_;
  const std::scoped_lock lock(shared.mutex);
  shared.queue.push_back({std::move(job), std::move(given_up)});
  // Queued and running jobs both count. With a limit of 2, the third unfinished job starts no
  // thread.
  if (threads_.size() < std::min(++shared.unfinished, shared.most_threads)) {
    shared.busy.push_back(false);
    threads_.emplace_back([shared = shared_, thread = threads_.size()] { shared->work(thread); });
  }
  shared.changed.notify_one();
}

bool WorkerPool::idle() {
  const std::scoped_lock lock(shared_->mutex);
  return shared_->unfinished == 0;
}

}  // namespace tavrin::async::detail
