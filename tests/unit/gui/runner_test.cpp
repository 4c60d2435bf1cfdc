/*
 * Runs a real child program through the runner and checks, as plain strings, which events come
 * back. The runner's callback sets a flag under a mutex and wakes the test thread, which takes the
 * waiting events and files them by run, so waiting for one run also collects what others said
 * meanwhile. The last tests do without the fixture and check the queue's back-pressure, the hiding
 * of sign-in values and the removal of terminal escapes.
 */
#include "gui/runner/runner.h"

#include <condition_variable>
#include <future>
#include <map>
#include <thread>

#include <gmock/gmock.h>

#include "async/race.h"
#include "async/spawn.h"
#include "base/overloaded.h"
#include "gui/runner/output_lines.h"
#include "gui/runner/pace.h"
#include "gui/runner/supervise.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::gui {
namespace {

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;

class RunnerTest : public testing::Test {
 protected:
  /// Waits for the run's end.
  std::vector<std::string> events_of(RunId run) {
    // A run ends with the first event that is not output; without one this blocks for good. The
    // predicate clears the flag as it reads it, so a wake-up sent before the wait began is not
    // lost.
    while (!ended_[run]) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return std::exchange(woken_, false); });
      for (const RunnerEvent& event : runner.take_events()) note(event);
    }
    return seen_[run];
  }

  void start_hanging(RunnerOp op, RunId run) { runner.start(op, run, {"hold", lock_.string()}); }

  // Events taken on the way stay in seen_, so a later events_of still returns the full list.
  void wait_for_line(RunId run, std::string_view line) {
    while (std::ranges::count(seen_[run], line) == 0) {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return std::exchange(woken_, false); });
      for (const RunnerEvent& event : runner.take_events()) note(event);
    }
  }

  std::string input;

 private:
  void wake() {
    const std::scoped_lock lock(mutex_);
    woken_ = true;
    wake_.notify_one();
  }

  void note(const RunnerEvent& event) {
    ended_[event.run] = !std::holds_alternative<RunnerEvent::Output>(event.report);
    seen_[event.run].push_back(std::visit(
        Overloaded{[](const RunnerEvent::Output& output) { return output.line; },
                   [](const RunnerEvent::Exited& end) {
                     // A child that ended without an exit code reads the same as one that returned
                     // 1.
                     return fmt::format("exit {}", end.code.value_or(1));
                   },
                   [](const RunnerEvent::Failed& failure) { return "failed: " + failure.message; }},
        event.report));
  }

  ChildCommand command_for(Arguments args) const {
    // Empty arguments select a program that does not exist, which provokes a failed spawn.
    const Path program = args.empty() ? "no-such" : test::child_program();
    return {{.program = program, .args = std::move(args), .input = platform::Stdio::Pipe},
            Secret(input)};
  }

  test::TempDir folder_;
  Path lock_ = folder_ / "lock";
  platform::FileLock held_{lock_};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool woken_ = false;
  std::map<RunId, std::vector<std::string>> seen_;
  std::map<RunId, bool> ended_;

 protected:
  // Declared last so that it is destroyed first: its callback uses the mutex, the condition
  // variable and the flag above.
  Runner runner{[this] { wake(); },
                [this](Arguments args) { return command_for(std::move(args)); }};
};

/// Runs a child that heeds a request to stop, and notes what it said.
Task<> run_heeding(std::shared_ptr<std::promise<void>> listening, std::shared_ptr<std::string> said,
                   const async::Event& stopping) {
  async::Child child(
      {.program = test::child_program(), .args = {"heed"}, .output = platform::Stdio::Pipe});
  OutputLines lines(*child.output);
  *said = (co_await lines.next()).value_or("");
  listening->set_value();
  // Both are awaited together, since the child still writes a line between the request to stop and
  // its exit.
  const auto ended = co_await async::join(lines.next(), wait_or_stop(child, stopping));
  *said += fmt::format(" {} exit {}", std::get<0>(ended).value_or(""),
                       std::get<1>(ended).code.value_or(-1));
}

TEST_F(RunnerTest, ReportsTheEchoThenCleanLinesThenTheExit) {
  // The colours and both carriage returns go, the empty line stays, the invalid byte becomes
  // U+FFFD, 100,000 characters are cut to 65,536, and "last" counts without a newline.
  input = "\x1b[32mok\x1b[0m\r\r\n\n\xff\n" + std::string(100'000, 'x') + "\nlast";
  runner.start(RunnerOp::Action, 1, {"cat", "it's", "", "--password", "hunter2hunter2"});
  EXPECT_THAT(events_of(1),
              ElementsAre(EndsWith(R"( cat 'it'\''s' '' --password [redacted])"), "ok", "",
                          "\uFFFD", std::string(65'536, 'x'), "last", "exit 0"));
  runner.start(RunnerOp::Action, 2, {"exit", "3"});
  EXPECT_THAT(events_of(2), ElementsAre(StartsWith("$ "), "bye", "exit 3"));
  runner.start(RunnerOp::Action, 3, {});
  EXPECT_THAT(events_of(3), ElementsAre(StartsWith("failed: spawn no-such: ")));
}

TEST_F(RunnerTest, TheEndOfAStoppedChildLeavesItsSuccessorAlone) {
  start_hanging(RunnerOp::Bridge, 1);
  start_hanging(RunnerOp::Bridge, 2);
  EXPECT_THAT(events_of(2), ElementsAre("failed: Bridge already running"));

  runner.stop(RunnerOp::Bridge);
  start_hanging(RunnerOp::Bridge, 3);
  // Run 1 must be seen to end before run 4 is tried: its late end must not free the place that run
  // 3 now holds.
  EXPECT_EQ(events_of(1).back(), "exit 1");
  start_hanging(RunnerOp::Bridge, 4);
  EXPECT_THAT(events_of(4), ElementsAre("failed: Bridge already running"));
  runner.stop(RunnerOp::Bridge);
  EXPECT_THAT(events_of(3), ElementsAre(StartsWith("$ "), "exit 1"));
}

TEST_F(RunnerTest, AStoppedChildIsAskedFirstAndMayFinish) {
  runner.start(RunnerOp::Action, 1, {"heed"});
  wait_for_line(1, "listening");
  runner.stop(RunnerOp::Action);
  EXPECT_THAT(events_of(1), ElementsAre(StartsWith("$ "), "listening", "stopping", "exit 0"));
}

TEST_F(RunnerTest, AtShutDownTheChildOfAJobIsAskedToo) {
  auto listening = std::make_shared<std::promise<void>>();
  auto said = std::make_shared<std::string>();
  runner.spawn_with_child([listening, said](const async::Event& stopping) {
    return run_heeding(listening, said, stopping);
  });
  listening->get_future().wait();
  EXPECT_TRUE(runner.shut_down());
  EXPECT_EQ(*said, "listening stopping exit 0");
}

ASYNC_TEST(WaitForRoom, HoldsTheSenderUntilTheWindowHasTakenTheLines) {
  WindowQueue<int> queue([] {});
  for (int line = 0; line <= 1024; ++line) queue.send(line);
  bool held = true;
  // The lambda is a temporary, so its coroutine takes references as parameters; captures would be
  // gone once it resumes.
  const async::TaskHandle sender = async::spawn([](WindowQueue<int>& lines, bool& waits) -> Task<> {
    co_await wait_for_room(lines);
    waits = false;
  }(queue, held));
  co_await test::settle();
  EXPECT_TRUE(held);
  std::thread([&] { EXPECT_EQ(queue.take_all().size(), 1025); }).join();
  co_await sender.finished();
  EXPECT_FALSE(held);
}

TEST(HideSignInValues, HidesOnlyTheOneTimeParameters) {
  // Names match as a whole, so code_challenge stays although code is hidden. A value ends at "&",
  // "#" or a quote, and text outside a link is left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"open https://id.example/auth?client_id=c&state=s3cr3t&nonce=n0nce&code_challenge=x now",
       "open "
       "https://id.example/auth?client_id=c&state=[redacted]&nonce=[redacted]&code_challenge=x "
       "now"},
      {"http://127.0.0.1:5/cb?code=abc#state=def",
       "http://127.0.0.1:5/cb?code=[redacted]#state=def"},
      {"'https://x/?state=1'", "'https://x/?state=[redacted]'"},
      {"the state=ok of things", "the state=ok of things"},
  };
  for (const auto& [line, hidden] : cases) EXPECT_EQ(hide_sign_in_values(line), hidden);
}

TEST(StripAnsiEscapes, RemovesWholeSequences) {
  // In the second case the BEL follows an ESC and does not end the sequence, so "y" goes too. An
  // unfinished sequence takes the rest of the line with it, and an ESC before "é" removes both of
  // its bytes.
  const std::pair<const char*, const char*> cases[] = {
      {"\x1b]0;title\ax", "x"}, {"\x1b]8;\x1b\ay\x1b\\x", "x"},
      {"a\x1b]open", "a"},      {"a\x1b[1;2", "a"},
      {"a\t\x1b", "a\t"},       {"\x1b(B", "B"},
      {"\x1béx", "x"}};
  for (const auto& [line, plain] : cases) EXPECT_EQ(strip_ansi_escapes(line), plain);
}

}  // namespace
}  // namespace tavrin::gui
