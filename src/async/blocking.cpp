#include "async/blocking.h"

#include <thread>

#include "async/loop.h"

namespace tavrin::async {

void detail::start_on_worker(Job job) { Loop::current().workers().submit(std::move(job)); }

void detail::start_on_own_thread(Job job) { std::thread(std::move(job)).detach(); }

Task<platform::FileLock> lock_file(Path path) {
  return run_unbounded([path = std::move(path)] { return platform::FileLock(path); });
}

}  // namespace tavrin::async
