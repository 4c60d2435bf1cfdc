#include "async/blocking.h"
#include "async/child.h"
#include "async/event.h"
#include "async/race.h"
#include "async/tcp.h"
#include "platform/environment.h"
#include "platform/folder_lock.h"
#include "platform/random.h"
#include "support/support.h"

namespace tavrin::async {
namespace {

using platform::Command;
using platform::Stdio;
using test::error_of;
using testing::HasSubstr;

Command child(std::vector<std::string> args) {
  return {.program = test::child_program(),
          .args = std::move(args),
          .input = Stdio::Pipe,
          .output = Stdio::Pipe};
}

ASYNC_IO_TEST(Child, GetsExactlyItsArgumentsAndEnvironment) {
  EXPECT_EQ(
      (co_await run_process(child({"args", "", "a b", "a\"b\\", "é", "\\\\\"", "c d\\"}))).output,
      "\na b\na\"b\\\né\n\\\\\"\nc d\\\n");

  Command command = child({"env", "PATH"});
  command.env["PATH"] = "é";
  EXPECT_EQ((co_await run_process(command)).output, "é");
  command.env["PATH"] = std::nullopt;
  EXPECT_EQ((co_await run_process(command)).output, "unset");
}

ASYNC_IO_TEST(Child, EchoesFiftyMegabytes) {
  const std::string bytes = platform::random_bytes(50'000'000);
  EXPECT_TRUE((co_await run_process(child({"cat"}), bytes)).output == bytes);
}

ASYNC_IO_TEST(Child, ReportsItsEndOrThatItCannotStart) {
  const ProcessOutput ended = co_await run_process(child({"exit", "3"}), std::string(1 << 20, 'x'));
  EXPECT_EQ(ended.status.code, 3);
  EXPECT_EQ(ended.error, "bye");
  EXPECT_THAT(co_await error_of(run_process({.program = "no-such-program"})),
              HasSubstr("(os error 2)"));
}

ASYNC_IO_TEST(Child, IsGoneWhenReleased) {
  const test::TempDir dir;
  std::optional<Child> holder(child({"hold", (dir / "lock").string()}));
  const auto input_stays_open = std::move(holder->input);
  const auto output = std::move(holder->output);
  EXPECT_EQ(co_await read_up_to(*output, 5), "held\n");
  EXPECT_FALSE(co_await with_timeout(0s, holder->wait()));

  holder.reset();
  EXPECT_EQ(co_await read_to_end(*output), "");
  co_await take_lock<platform::FileLock>(dir / "lock");
}

/// A lock that says when the one that holds it lets go.
template <typename Lock>
class Watched {
 public:
  explicit Watched(const Path& path) : lock_(path) {}
  static std::optional<Watched> if_free(const Path& path) {
    std::optional<Lock> free = Lock::if_free(path);
    if (!free) return std::nullopt;
    return Watched(std::move(*free));
  }
  Watched(Watched&& other) noexcept
      : lock_(std::move(other.lock_)), holds_(std::exchange(other.holds_, false)) {}
  ~Watched() {
    if (holds_ && released) released->set();
  }

  static inline Event* released = nullptr;

 private:
  explicit Watched(Lock lock) : lock_(std::move(lock)) {}

  Lock lock_;
  bool holds_ = true;
};

template <typename Lock>
Task<> a_wait_for_one_that_another_holds_is_cancelled(std::string mode, Path path) {
  Event cancelled;
  cancelled.set();
  // Free, it is taken without a wait, so nothing cancels it.
  EXPECT_EQ((co_await race(take_lock<Lock>(path), cancelled.wait())).index(), 0);

  std::optional<Child> holder(child({std::move(mode), path.string()}));
  const auto input_stays_open = std::move(holder->input);
  EXPECT_EQ(co_await read_up_to(*holder->output, 5), "held\n");
  Event released;
  Watched<Lock>::released = &released;
  EXPECT_FALSE(co_await with_timeout(0s, take_lock<Watched<Lock>>(path)));
  // The cancelled wait lets go of the lock once it is granted. It is the only one that waits, so
  // this ends only if it does.
  holder.reset();
  co_await released.wait();
  Watched<Lock>::released = nullptr;
  co_await take_lock<Lock>(std::move(path));
}

ASYNC_IO_TEST(Lock, AWaitForOneThatAnotherProcessHoldsIsCancelled) {
  // A cancelled wait goes on in a thread of its own until it is granted, and may hold the lock's
  // file after the test has ended, which Windows would not let a removal of the folder pass: so
  // the folder is left behind, in the test's own temporary folder.
  const Path dir = platform::temp_dir() / ("tavrin-lock-" + platform::random_alphanumeric(8));
  platform::create_directories(dir);
  co_await a_wait_for_one_that_another_holds_is_cancelled<platform::FileLock>("hold", dir / "lock");
  co_await a_wait_for_one_that_another_holds_is_cancelled<platform::FolderLock>("hold-folder", dir);
}

ASYNC_IO_TEST(Child, DoesNotHoldTheInputOfAnEarlierChild) {
  Child first(child({"cat"}));
  const Child second(child({"cat"}));
  co_await first.input->shutdown();
  EXPECT_TRUE((co_await first.wait()).success());
}

ASYNC_IO_TEST(Tcp, CancelledAcceptsAndReadsLoseNothing) {
  TcpListener listener(0);
  EXPECT_THAT(error_of([&] { return TcpListener(listener.port()); }), HasSubstr("(os error "));
  EXPECT_FALSE(co_await with_timeout(0s, listener.accept()));
  const TcpStream client = co_await connect_loopback(listener.port());
  const TcpStream server = co_await listener.accept();

  LineReader lines(*server.reader);
  EXPECT_FALSE(co_await with_timeout(0s, lines.next()));
  co_await client.writer->write("one\r\n\xFF\nlast");
  co_await client.writer->shutdown();
  for (const auto* line : {"one", "�", "last"}) EXPECT_EQ(co_await lines.next(), line);
  EXPECT_EQ(co_await lines.next(), std::nullopt);

  co_await server.writer->write("answer");
  EXPECT_EQ(co_await read_up_to(*client.reader, 6), "answer");
}

}  // namespace
}  // namespace tavrin::async
