/*
 * Checks what is left behind when a task is cancelled, fails or times out while it waits for a
 * channel, lock, event, race, shielded step or blocking call. Tests of waiters queue two tasks,
 * let them settle, wake the first and cancel it before it runs, and then see that the second is
 * served. Tests of blocking calls use real threads, and order them with promises instead of
 * delays.
 */
#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest-spi.h>

#include "async/blocking.h"
#include "async/channel.h"
#include "async/event.h"
#include "async/mutex.h"
#include "async/race.h"
#include "async/shield.h"
#include "async/spawn.h"
#include "support/support.h"

namespace tavrin::async {
namespace {

using test::error_of;
using test::settle;

Task<> fail_after(Duration delay) {
  co_await sleep(delay);
  throw Error("failed");
}

Task<> set_after(Duration delay, bool& flag) {
  co_await sleep(delay);
  flag = true;
}

Task<> receive_into(Receiver<int>& receiver, std::optional<int>& item) {
  item = co_await receiver.receive();
}

// Owns its sender, so the channel loses that sender when the task ends or is cancelled.
Task<> send(Sender<int> sender, int item) { co_await sender.send(item); }

// The guard lives until the coroutine ends, so the name is added under the lock.
Task<> append_locked(Mutex& mutex, std::string& order, char name) {
  const auto guard = co_await mutex.lock();
  order += name;
}

Task<> wait_for_ever() {
  const Event never;
  co_await never.wait();
}

// There is always a next timer here, while `wait_for_ever` leaves none; the last test needs both
// kinds of hang.
Task<> sleep_for_ever() {
  while (true) co_await sleep(1h);
}

ASYNC_TEST(Channel, AWokenThenCancelledReceiverLeavesTheItemToTheNext) {
  auto [sender, receiver] = make_one_shot<int>();
  std::optional<int> first, second;
  TaskHandle cancelled = spawn(receive_into(receiver, first));
  const TaskHandle next = spawn(receive_into(receiver, second));
  co_await settle();
  sender.try_send(7);
  // Nothing is awaited since the send, so the first receiver has been woken but has not yet taken
  // the item.
  cancelled.cancel();
  co_await next.finished();
  EXPECT_EQ(first, std::nullopt);
  EXPECT_EQ(second, 7);
}

ASYNC_TEST(Channel, AWokenThenCancelledSenderLeavesTheRoomToTheNext) {
  auto [sender, receiver] = make_channel<int>(1);
  EXPECT_TRUE(sender.try_send(1));
  // The channel has room for one item, so the 9 is refused and must not turn up later.
  EXPECT_FALSE(sender.try_send(9));
  TaskHandle cancelled = spawn(send(sender, 2));
  // The original sender moves into this task and the other task holds a copy, so no sender is left
  // once both are gone. That is why the last receive gives nothing instead of waiting.
  const TaskHandle next = spawn(send(std::move(sender), 3));
  co_await settle();
  EXPECT_EQ(receiver.try_receive(), 1);
  cancelled.cancel();
  EXPECT_EQ(co_await receiver.receive(), 3);
  EXPECT_EQ(co_await receiver.receive(), std::nullopt);
}

ASYNC_TEST(Mutex, ServesInOrderAndPassesOverACancelledHeir) {
  Mutex mutex;
  std::string order;
  std::optional held = co_await mutex.lock();
  TaskHandle heir = spawn(append_locked(mutex, order, 'a'));
  const TaskHandle next = spawn(append_locked(mutex, order, 'b'));
  co_await settle();
  held.reset();
  // The release has already chosen 'a' as the next holder. If its cancellation did not pass the
  // lock on, the lock below would never be granted.
  heir.cancel();
  // Queues behind 'b', so once this returns both have written.
  co_await append_locked(mutex, order, 'c');
  EXPECT_EQ(order, "bc");
}

ASYNC_TEST(Event, WakesEveryWaiterThatIsLeftAndStaysSet) {
  Event event;
  TaskHandle cancelled = spawn(event.wait());
  const TaskHandle next = spawn(event.wait());
  co_await settle();
  event.set();
  cancelled.cancel();
  // Covers the waiter that was left as well as a wait that begins after the event was set.
  co_await join(next.finished(), event.wait());
}

ASYNC_TEST(Race, AFailingBranchEndsRaceAndJoinAtOnce) {
  bool finished = false;
  const Instant start = now();
  EXPECT_EQ(co_await error_of(race(set_after(1h, finished), fail_after(1s))), "failed");
  // The branch that ends at once must not end the join; the failure after a second must.
  EXPECT_EQ(co_await error_of(join(set_after(1h, finished), sleep(0s), fail_after(1s))), "failed");
  // One second for each failure; waiting for the other branch would have taken an hour.
  EXPECT_EQ(now() - start, 2s);
  // Goes past the hour at which a branch still alive would have set the flag.
  co_await sleep(2h);
  EXPECT_FALSE(finished);
}

ASYNC_TEST(Race, OfTwoItemsThatArriveTogetherNoneIsLost) {
  auto a = make_one_shot<int>();
  auto b = make_one_shot<int>();
  const TaskHandle first = spawn(send(b.sender, 2));
  const TaskHandle second = spawn(send(a.sender, 1));
  // The item for `b` is sent first, so the second branch wins. The one for `a` arrives before the
  // race is over, and must still be in its channel afterwards.
  const auto outcome = co_await race(a.receiver.receive(), with_timeout(1s, b.receiver.receive()));
  EXPECT_EQ(std::get<1>(outcome), 2);
  EXPECT_EQ(a.receiver.try_receive(), 1);
}

ASYNC_TEST(Spawn, ATaskMayReleaseItsOwnHandle) {
  bool finished = false;
  TaskHandle handle;
  // The references are parameters and not captures, because the closure is a temporary that is
  // gone before the coroutine runs on. The task must start only after its handle is stored, or it
  // would clear an empty one and live on.
  handle = spawn([](TaskHandle& own, bool& flag) -> Task<> {
    // Cancels the running task, which takes effect at its next wait, so the flag stays false.
    own = {};
    co_await set_after(1s, flag);
  }(handle, finished));
  co_await sleep(2s);
  EXPECT_FALSE(finished);
}

constexpr Step long_step{"the long step is done", 2h};

TEST(Shield, TheStepFinishesAfterItsCallerIsGoneAndTheRuntimeWaitsForIt) {
  bool finished = false;
  Runtime runtime(std::make_unique<test::SkippingClock>());
  // The caller gives up after one second, yet `run` returns only when the step of an hour has
  // ended.
  EXPECT_FALSE(runtime.run(with_timeout(1s, shield(long_step, set_after(1h, finished)))));
  EXPECT_TRUE(finished);
  // A caller that still waits gets the step's own failure.
  EXPECT_EQ(runtime.run(error_of(shield(long_step, fail_after(1s)))), "failed");
}

ASYNC_TEST(Shield, TellsOfTheStepThatMayRunLongestUntilNoneRuns) {
  EXPECT_FALSE(longest_shielded_step());
  const Instant start = now();
  // Their callers are gone after a second, and the steps go on.
  co_await with_timeout(1s, join(shield({"the first is done", 30s}, sleep(20s)),
                                 shield({"the second is done", 10s}, sleep(5s))));
  auto step = longest_shielded_step();
  EXPECT_EQ(step ? step->finishing : "", "the first is done");
  // What is left of the limit, not of the work: 30 s less the second that has passed.
  EXPECT_EQ(step ? step->at_most : 0s, 29s);
  co_await shielded_steps_ended();
  // Counts from the start: the longer step sleeps 20 s, whatever its limit of 30 s.
  EXPECT_EQ(now() - start, 20s);
  EXPECT_FALSE(longest_shielded_step());
}

/// Steps of a second each, shielded ('s') or not ('w'), noting each one that has ended.
Task<int> take_steps(std::string kinds, std::string& ended) {
  for (const char kind : kinds) {
    co_await (kind == 's' ? shield(long_step, sleep(1s)) : sleep(1s));
    ended += kind;
  }
  co_return 7;
}

ASYNC_TEST(Stop, EndsATaskAtItsNextWaitThatIsNotForAShieldedStep) {
  // The stop comes during the first step.
  for (const auto& [kinds, reached, result] :
       {std::tuple<std::string, std::string, std::optional<int>>{"w", "", std::nullopt},
        {"sw", "s", std::nullopt},
        {"sws", "s", std::nullopt},
        {"ss", "ss", 7}}) {
    std::string ended;
    // The stop comes at 500 ms. With "sw" the shielded step still ends at 1 s, and then the plain
    // wait is cut off, leaving "s". With "ss" no wait can be cut off, so the task runs to its end
    // and returns 7.
    EXPECT_EQ(co_await unless_stopped(take_steps(kinds, ended), sleep(500ms)), result) << kinds;
    EXPECT_EQ(ended, reached) << kinds;
  }
  std::string ended;
  // The task ends at 1 s, before the stop at 2 s, so its result stands.
  EXPECT_EQ(co_await unless_stopped(take_steps("w", ended), sleep(2s)), 7);
}

/// A blocking call that says when it has begun, and returns once it is released, or after a time
/// far beyond any wait of the code under test. Shared, as the call may outlive the test's frame.
struct HeldCall {
  // Each promise must be declared before the future that is made from it. A promise can be set
  // only once, so a `HeldCall` serves a single call.
  std::promise<void> begin;
  std::shared_future<void> begun = begin.get_future().share();
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // Atomic, as the call's thread writes it while the test's thread may read it.
  std::atomic<bool> returned = false;

  static auto of(const std::shared_ptr<HeldCall>& held) {
    return [held] {
      held->begin.set_value();
      held->released.wait_for(20s);
      held->returned = true;
    };
  }
};

/// Its wait takes a thread of its own, so that it never waits for a worker.
Task<> has_begun(std::shared_ptr<HeldCall> held) {
  co_await run_unbounded([held] { held->begun.wait(); });
}

ASYNC_TEST(Blocking, PassesResultsAndFailuresOnAndTellsOfCancellation) {
  EXPECT_EQ(co_await run_blocking([] { return 7; }), 7);
  EXPECT_EQ(co_await error_of(run_unbounded([] { throw Error("failed"); })), "failed");
  // A call that has begun hears that its caller is gone.
  const auto begun = std::make_shared<std::promise<void>>();
  const auto told = std::make_shared<std::promise<void>>();
  // The other branch ends as soon as the call has begun, which ends the race and cancels the call.
  // The promises are shared because the call may outlast the race.
  co_await race(run_blocking([begun, told](const std::stop_token& stop) {
                  begun->set_value();
                  while (!stop.stop_requested()) std::this_thread::yield();
                  told->set_value();
                }),
                run_unbounded([seen = begun->get_future()] { seen.wait(); }));
  // Would hang if the stop request never reached the call.
  co_await run_unbounded([heard = told->get_future()] { heard.wait(); });
}

/// Cancels the caller once the call has begun, and then lets the call return if it is to.
Task<> cancel_once_begun(Task<> call, std::shared_ptr<HeldCall> held, bool release) {
  co_await race(std::move(call), has_begun(held));
  // Only after the race, as a call released earlier could return first and would then not be
  // cancelled.
  if (release) held->release.set_value();
}

TEST(Blocking, TheRuntimesEndWaitsForACallWhoseCallerIsGoneOnlyWhenItIsShielded) {
  for (const bool shielded : {false, true}) {
    const auto held = std::make_shared<HeldCall>();
    {
      // The inner scope ends the runtime before `returned` is read.
      Runtime runtime;
      Task<> call = run_blocking(HeldCall::of(held));
      if (shielded) call = shield(long_step, std::move(call));
      runtime.run(cancel_once_begun(std::move(call), held, shielded));
    }
    EXPECT_EQ(held->returned, shielded) << shielded;
    // Lets the abandoned thread finish, and only after the check, since it sets `returned` on its
    // way out.
    if (!shielded) held->release.set_value();
  }
}

/// Takes every worker, then gives up a call that waits for one.
Task<> give_up_a_queued_call(std::vector<std::shared_ptr<HeldCall>> holding,
                             std::shared_ptr<HeldCall> queued) {
  std::vector<TaskHandle> calls;
  for (const auto& held : holding) {
    calls.push_back(spawn(run_blocking(HeldCall::of(held))));
    // Each call must hold its worker before the next is spawned, so that none is free when the
    // queued call comes.
    co_await has_begun(held);
  }
  co_await race(run_blocking(HeldCall::of(queued)), sleep(0s));
  for (const auto& held : holding) held->release.set_value();
  // With the workers free again, a queued call that had not been dropped would get its chance to
  // begin.
  for (const TaskHandle& call : calls) co_await call.finished();
}

TEST(Blocking, ACallWhoseCallerIsGoneBeforeAWorkerIsFreeNeverBegins) {
  // One call for each hardware thread, which must be enough to fill the workers, or the queued
  // call would begin at once. The library may report 0 threads, hence the minimum of one.
  std::vector<std::shared_ptr<HeldCall>> holding(std::max(1U, std::thread::hardware_concurrency()));
  for (auto& held : holding) held = std::make_shared<HeldCall>();
  const auto queued = std::make_shared<HeldCall>();
  Runtime().run(give_up_a_queued_call(holding, queued));
  EXPECT_EQ(queued->begun.wait_for(0s), std::future_status::timeout);
}

TEST(AsyncTest, AHangingBodyFailsAtItsLimitWhateverTheClock) {
  using test::run_async_test;
  // The limit has to run in real time, as a clock that skips would either have no timer to go to
  // or jump from one to the next without end. The macro catches only failures reported on the
  // calling thread.
  EXPECT_NONFATAL_FAILURE(
      run_async_test(std::make_unique<test::SkippingClock>(), wait_for_ever(), 1ms),
      "the test had not ended after 1 ms");
  EXPECT_NONFATAL_FAILURE(
      run_async_test(std::make_unique<test::SkippingClock>(), sleep_for_ever(), 1ms),
      "had not ended");
  EXPECT_NONFATAL_FAILURE(run_async_test(std::make_unique<Clock>(), wait_for_ever(), 1ms),
                          "had not ended");
}

}  // namespace
}  // namespace tavrin::async
