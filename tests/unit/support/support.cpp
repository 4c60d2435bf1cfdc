#include "support/support.h"

#include <condition_variable>
#include <mutex>
#include <thread>

#include "async/event.h"
#include "async/race.h"
#include "async/timer.h"
#include "base/scope.h"
#include "platform/environment.h"
#include "platform/files.h"
#include "platform/random.h"

namespace tavrin::test {

namespace {

/// Counted on a thread of its own: a skipping clock would reach it whenever a test waits for the
/// system. A plain flag ends the wait, since a stop token's wake-up can be missed with this
/// library.
Task<> real_time_passes(Duration limit) {
  struct Watch {
    std::mutex mutex;
    std::condition_variable woken;
    bool over = false;
  };
  const auto passed = std::make_shared<async::Event>();
  const auto watch = std::make_shared<Watch>();
  std::thread timer([limit, passed, watch, loop = async::mailbox()] {
    std::unique_lock lock(watch->mutex);
    if (!watch->woken.wait_for(lock, limit, [&] { return watch->over; })) {
      loop.post([passed] { passed->set(); });
    }
  });
  const ScopeExit stop([&] {
    {
      const std::scoped_lock lock(watch->mutex);
      watch->over = true;
    }
    watch->woken.notify_all();
    timer.join();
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
