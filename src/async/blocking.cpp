/*
 * Starts a blocking job in one of two ways: queued on the loop's worker pool together with its
 * stop token, or on a new detached thread.
 */
#include "async/blocking.h"

#include <thread>

#include "async/loop.h"
#include "platform/thread_name.h"

namespace tavrin::async {

void detail::start_on_worker(Job job, std::stop_token given_up) {
  Loop::current().workers().submit(std::move(job), std::move(given_up));
}

void detail::start_on_own_thread(Job job, std::stop_token /*given_up*/) {
  std::thread([job = std::move(job)]() mutable {
    platform::name_this_thread("tavrin-waiter");
    job();
  }).detach();
}

}  // namespace tavrin::async
