#pragma once

#include <string>

#include <gmock/gmock.h>

#include "async/runtime.h"
#include "async/task.h"
#include "base/error.h"
#include "base/path.h"

namespace tavrin::test {

/// Jumps to the next timer whenever no task or worker has anything to do, so no test sleeps.
class SkippingClock final : public async::Clock {
 public:
  Instant now() const override { return now_; }
  bool skip_to(Instant deadline) override {
    now_ = deadline;
    return true;
  }

 private:
  Instant now_;
};

/// Returns once every other task has run as far as it can. Needs the skipping clock.
Task<> settle();

/// Of real time, so that a test that would wait for ever fails on its own, whatever its clock.
inline constexpr Duration async_test_limit = 60s;

/// Runs `body` on a runtime with that clock. A body that has not ended within `limit` fails the
/// test and is cancelled.
void run_async_test(std::unique_ptr<async::Clock> clock, Task<> body,
                    Duration limit = async_test_limit);

/// A new folder, removed with all that is in it.
class TempDir {
 public:
  TempDir();
  TempDir(const TempDir&) = delete;
  ~TempDir();

  const Path& path() const { return path_; }
  Path operator/(const Path& name) const { return path_ / name; }

 private:
  Path path_;
};

/// The program of tests/drivers/child.cpp.
Path child_program();

inline constexpr std::string_view no_error = "<no error>";

/// The message of the `Error` that the call or the task throws.
std::string error_of(std::invocable auto call) {
  try {
    static_cast<void>(call());
  } catch (const Error& error) {
    return error.message();
  }
  return std::string(no_error);
}

template <typename T>
Task<std::string> error_of(Task<T> task) {
  try {
    static_cast<void>(co_await task);
  } catch (const Error& error) {
    co_return error.message();
  }
  co_return no_error.data();
}

}  // namespace tavrin::test

#define TAVRIN_ASYNC_TEST(suite, name, Clock)                                    \
  ::tavrin::Task<> suite##_##name();                                             \
  TEST(suite, name) {                                                            \
    ::tavrin::test::run_async_test(std::make_unique<Clock>(), suite##_##name()); \
  }                                                                              \
  ::tavrin::Task<> suite##_##name()

/// A test whose body is a coroutine, on the skipping clock. Use EXPECT_*, not ASSERT_*.
#define ASYNC_TEST(suite, name) TAVRIN_ASYNC_TEST(suite, name, ::tavrin::test::SkippingClock)

/// The same on the real clock, for code that has a time-out running while it waits for the system.
#define ASYNC_IO_TEST(suite, name) TAVRIN_ASYNC_TEST(suite, name, ::tavrin::async::Clock)
