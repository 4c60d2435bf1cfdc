#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tavrin::async::detail {

/// Up to one thread per logical processor, each started when first needed.
class WorkerPool {
 public:
  using Job = std::move_only_function<void()>;

  /// Finishes the jobs that it has.
  ~WorkerPool();

  void submit(Job job);
  bool idle();

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::size_t unfinished_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;
};

}  // namespace tavrin::async::detail
