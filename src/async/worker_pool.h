#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace tavrin::async::detail {

/// Up to one thread per logical processor, each started when first needed. A job that is given up
/// before a thread takes it never runs, and the pool's end waits for no job: one that must finish
/// is waited for by its caller, whom nothing cancels.
class WorkerPool {
 public:
  using Job = std::move_only_function<void()>;

  explicit WorkerPool(std::size_t most_threads = std::thread::hardware_concurrency());
  /// Drops the jobs that wait, and leaves those that run to end on their threads. The idle threads
  /// end first, so that what the system keeps for each is let go of before the process ends.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  /// Runs `job` on a worker unless `given_up` has been asked to stop by the time one takes it.
  void submit(Job job, std::stop_token given_up);
  bool idle();

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::vector<std::thread> threads_;
};

}  // namespace tavrin::async::detail
