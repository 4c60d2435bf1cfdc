#include "support/support.h"

#include <condition_variable>
#include <thread>

#include "async/event.h"
#include "async/race.h"
#include "async/timer.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/random.h"

namespace tavrin::test {

namespace {

/// Counted on a thread of its own: a skipping clock would reach it whenever a test waits for the
/// system.
Task<> real_time_passes(Duration limit) {
  const auto passed = std::make_shared<async::Event>();
  const std::jthread timer([limit, passed, loop = async::mailbox()](const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    woken.wait_for(lock, stop, limit, [] { return false; });
    if (!stop.stop_requested()) loop.post([passed] { passed->set(); });
  });
  co_await passed->wait();
}

Task<> within(Duration limit, Task<> body) {
  if ((co_await async::race(std::move(body), real_time_passes(limit))).index() == 1) {
    ADD_FAILURE() << "the test had not ended after " << limit / 1ms << " ms";
  }
}

}  // namespace

Task<> settle() { return async::sleep(1ns); }

void run_async_test(std::unique_ptr<async::Clock> clock, Task<> body, Duration limit) {
  async::Runtime(std::move(clock)).run(within(limit, std::move(body)));
}

TempDir::TempDir()
    : path_(platform::temp_dir() / ("tavrin-é-" + platform::random_alphanumeric(8))) {
  platform::create_directories(path_);
}

TempDir::~TempDir() { platform::remove_tree(path_); }

Path child_program() {
  const Path own = platform::executable_path();
  return (own.parent_path() / "driver_child").with_extension(own.extension());
}

}  // namespace tavrin::test
