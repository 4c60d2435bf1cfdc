/*
 * Drives FlowControl, the credit accounting of a single stream, with made-up instants instead of a
 * clock or a connection. Received bytes are taken from the window first; credit_to_return is then
 * told how many are still unread and decides whether credit goes back and whether the window
 * grows. Growth beyond the first window is drawn from a WindowGrowth that streams share, so the
 * size of one can hold back another. An RttTracker supplies the round trip by which the speed of a
 * stream is judged.
 */
#include "link/multiplexer/flow_control.h"

#include <gtest/gtest.h>

namespace tavrin::link {
namespace {

constexpr std::uint32_t half_window = stream_window / 2;
constexpr std::uint64_t mebibyte = 1 << 20;

/// The budget of 128 first windows and that much more.
MuxConfig beyond_first_windows(std::uint64_t spare) {
  return {.connection_window_budget = 128 * std::uint64_t{stream_window} + spare};
}

/// A tracker that has measured the round trip, if given one.
RttTracker measured(std::optional<Duration> round_trip) {
  RttTracker tracker;
  if (round_trip) {
    // The ping leaves at instant zero and its pong arrives one round trip later, which is the
    // whole measurement. Without it the tracker has no estimate, and windows keep their first
    // size.
    const std::uint32_t nonce = *tracker.due_ping({});
    EXPECT_TRUE(tracker.match_pong(nonce, Instant{} + *round_trip));
  }
  return tracker;
}

TEST(FlowControl, ReturnsCreditByHalfWindowsAndGrowsWhenItCameBackWithinTwoRoundTrips) {
  struct Case {
    const char* name;
    MuxConfig config;
    std::optional<Duration> round_trip;
    // Taken from the window at instant zero, which is also when the stream starts.
    std::uint32_t received;
    // The part of `received` that the reader has not consumed; it earns no credit yet.
    std::size_t buffered;
    Duration since_last_credit;
    std::optional<std::uint32_t> credit;
    std::uint32_t window_max;
  };
  // Credit is what was read plus any growth. In "a fast round, some unread" 262,144 - 100,000
  // bytes were read and the window grew by 262,144, which makes 424,288. Growth needs a round
  // shorter than two round trips: 60ms is below 100ms, while 100ms itself is not. It is cut to
  // what the budget has left, as the 1000 spare bytes show, and a config without a budget sets no
  // bound.
  const Case cases[] = {
      {"half a window read", link_mux_config, {}, half_window, 0, 1ms, half_window, stream_window},
      {"one byte short of half", link_mux_config, {}, half_window - 1, 0, 1ms, {}, stream_window},
      {"half of it still unread", link_mux_config, {}, 200'000, 100'000, 1ms, {}, stream_window},
      {"no estimate yet", link_mux_config, {}, stream_window, 0, 1us, stream_window, stream_window},
      {"a slow round", beyond_first_windows(64 * mebibyte), 50ms, half_window, 0, 100ms,
       half_window, stream_window},
      {"a fast round", beyond_first_windows(64 * mebibyte), 50ms, half_window, 0, 60ms,
       3 * half_window, 2 * stream_window},
      {"a fast round, some unread", beyond_first_windows(64 * mebibyte), 50ms, stream_window,
       100'000, 60ms, 2 * stream_window - 100'000, 2 * stream_window},
      {"no budget beyond first windows", beyond_first_windows(0), 50ms, half_window, 0, 1ms,
       half_window, stream_window},
      {"a budget nearly spent", beyond_first_windows(1000), 50ms, half_window, 0, 1ms,
       half_window + 1000, stream_window + 1000},
      {"a budget below first windows",
       {.connection_window_budget = mebibyte},
       50ms,
       half_window,
       0,
       1ms,
       half_window,
       stream_window},
      {"no budget at all", {}, 50ms, half_window, 0, 1ms, 3 * half_window, 2 * stream_window},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RttTracker tracker = measured(test.round_trip);
    const auto growth = std::make_shared<WindowGrowth>(test.config);
    FlowControl flow(growth, tracker, {});
    ASSERT_TRUE(flow.take_receive_credit(test.received, {}));

    EXPECT_EQ(flow.credit_to_return(test.buffered, Instant{} + test.since_last_credit),
              test.credit);
    EXPECT_EQ(flow.window_max(), test.window_max);
    // The shared total counts just the part above the first window, which every stream has anyway.
    EXPECT_EQ(growth->total(), test.window_max - stream_window);
    // Credit sent must match the window kept here, or the peer and this side would disagree about
    // how much may still arrive.
    EXPECT_EQ(flow.receive_window(), stream_window - test.received + test.credit.value_or(0));
  }
}

/// Reads all that the window allowed, in rounds much faster than the round trip.
void fill_and_drain(FlowControl& flow, int rounds, Instant& now) {
  for (int i = 0; i < rounds; ++i) {
    ASSERT_TRUE(flow.take_receive_credit(flow.receive_window(), now));
    ASSERT_TRUE(flow.credit_to_return(0, now += 1ms));
    ASSERT_EQ(flow.receive_window(), flow.window_max());
  }
}

TEST(FlowControl, GrowthSharesTheBudgetAndLeavesWithTheStream) {
  const RttTracker tracker = measured(50ms);
  const auto growth = std::make_shared<WindowGrowth>(beyond_first_windows(3 * mebibyte));
  Instant now;
  FlowControl first(growth, tracker, now);
  fill_and_drain(first, 2, now);
  EXPECT_EQ(first.window_max(), mebibyte);
  {
    FlowControl second(growth, tracker, now);
    fill_and_drain(second, 4, now);
    // The first stream's 768 KiB of growth leave 2304 KiB of the 3 MiB. The second doubles to 2
    // MiB in three rounds, and the fourth gives it the rest: 2304 + 256 = 2560 KiB.
    EXPECT_EQ(second.window_max(), 3 * mebibyte + stream_window - (mebibyte - stream_window));
    EXPECT_EQ(growth->total(), 3 * mebibyte);
    fill_and_drain(first, 1, now);
    EXPECT_EQ(first.window_max(), mebibyte);
  }
  // Destroying the second stream returned its share, so the first can double again below.
  EXPECT_EQ(growth->total(), mebibyte - stream_window);
  fill_and_drain(first, 1, now);
  EXPECT_EQ(first.window_max(), 2 * mebibyte);
}

TEST(FlowControl, OnTheLinkOneWindowGrowsToSixteenMebibytesAndLeavesRoomForAnother) {
  const RttTracker tracker = measured(50ms);
  const auto growth = std::make_shared<WindowGrowth>(link_mux_config);
  Instant now;
  FlowControl first(growth, tracker, now);
  FlowControl second(growth, tracker, now);
  // Six rounds double 256 KiB to 16 MiB; the other four show that the window stops there. Both
  // streams together draw 31.5 MiB of growth.
  fill_and_drain(first, 10, now);
  fill_and_drain(second, 10, now);
  EXPECT_EQ(first.window_max(), 16 * mebibyte);
  EXPECT_EQ(second.window_max(), 16 * mebibyte);
  EXPECT_EQ(growth->total(), 2 * (16 * mebibyte - stream_window));
}

TEST(FlowControl, AQuietStreamGivesBackWhatItsPeerCanNoLongerSend) {
  struct Case {
    const char* name;
    /// Of the quiet stream's window of 1 MiB, after credit went back for all before.
    std::uint32_t sent;
    std::uint32_t read;
    Duration since;
    std::uint32_t quiet_window;
    std::uint32_t busy_window;
  };
  // What was read but not yet credited can be taken back, because the peer holds no permission to
  // send it. With 384 KiB read, the quiet window falls to 640 KiB and the busy one can double.
  // With 100 KiB read, just those move: 1024 - 100 = 924 and 256 + 100 = 356. Unread bytes and
  // credit the peer still holds stay counted, so the stalled and the silent stream lose nothing.
  const Case cases[] = {
      {"read all a second ago", 384 * 1024, 384 * 1024, 1s, 640 * 1024, 2 * stream_window},
      {"read some", 384 * 1024, 100 * 1024, 1s, 924 * 1024, 356 * 1024},
      {"the reader has stalled", 384 * 1024, 0, 1s, mebibyte, stream_window},
      {"the peer sent nothing", 0, 0, 10s, mebibyte, stream_window},
      {"not yet quiet", 384 * 1024, 384 * 1024, 900ms, mebibyte, stream_window},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const RttTracker tracker = measured(50ms);
    // Room only for the first to grow to 1 MiB.
    const auto growth = std::make_shared<WindowGrowth>(beyond_first_windows(3 * stream_window));
    // The quiet stream spends the whole spare budget, so the busy one can grow only by what is
    // taken back.
    Instant now;
    FlowControl quiet(growth, tracker, now);
    fill_and_drain(quiet, 2, now);
    ASSERT_EQ(quiet.window_max(), mebibyte);
    ASSERT_TRUE(quiet.take_receive_credit(test.sent, now));
    // 384 KiB is less than half of the grown window, so the credit is still held back. Had it been
    // returned, there would be nothing to reclaim.
    ASSERT_FALSE(quiet.credit_to_return(test.sent - test.read, now));

    now += test.since;
    FlowControl busy(growth, tracker, now);
    fill_and_drain(busy, 1, now);
    EXPECT_EQ(quiet.window_max(), test.quiet_window);
    EXPECT_EQ(busy.window_max(), test.busy_window);
    EXPECT_EQ(growth->total(), quiet.window_max() + busy.window_max() - 2 * stream_window);
  }
}

TEST(FlowControl, AWindowDoublesUpToTheLargestCount) {
  const RttTracker tracker = measured(50ms);
  const auto growth = std::make_shared<WindowGrowth>(MuxConfig{});
  Instant now;
  FlowControl flow(growth, tracker, now);
  // Thirteen doublings take 2^18 to 2^31. The next would give 2^32, which the 32-bit count cannot
  // hold, so the window ends one below it.
  fill_and_drain(flow, 13, now);
  EXPECT_EQ(flow.window_max(), std::uint32_t{1} << 31);
  fill_and_drain(flow, 2, now);
  EXPECT_EQ(flow.window_max(), 4'294'967'295);
  EXPECT_EQ(growth->total(), 4'294'967'295 - stream_window);
}

TEST(FlowControl, RefusesCreditBeyondTheLargestCountAndBytesBeyondTheWindow) {
  const RttTracker tracker;
  FlowControl flow(std::make_shared<WindowGrowth>(link_mux_config), tracker, {});
  // The send window starts at stream_window, so this fills it to the largest count exactly. A
  // refused call, here and below, leaves its window unchanged.
  EXPECT_TRUE(flow.add_send_credit(4'294'967'295 - stream_window));
  EXPECT_FALSE(flow.add_send_credit(1));
  EXPECT_EQ(flow.send_window(), 4'294'967'295);
  EXPECT_FALSE(flow.take_receive_credit(stream_window + 1, {}));
  EXPECT_EQ(flow.receive_window(), stream_window);
}

}  // namespace
}  // namespace tavrin::link
