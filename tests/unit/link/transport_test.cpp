/*
 * Drives the client's side of a link over an in-memory cable while the test plays the host by
 * hand. A test starts an operation or opens a pipe; `Rig::next` then takes the client's message
 * from stream 1 and records the streams it accepted on the way. Only after that can the host
 * answer, because `send` and `streams[id]` find a null pointer for a stream not yet accepted. The
 * command queue is tested without a link, through tables of short texts that `message_of` and
 * `describe` translate. The last tests look at the argument lists and known-hosts files made for
 * ssh.
 */
#include <limits>
#include <sstream>

#include "async/race.h"
#include "base/overloaded.h"
#include "link/rig.h"
#include "link/transport/pipe.h"
#include "link/transport/renewal.h"
#include "link/transport/ssh_command.h"
#include "link/verbs/dispatch.h"
#include "openssh/host_block.h"

namespace tavrin::link {
namespace {

using test::error_of;
using test::settle;
using testing::ElementsAre;
using testing::HasSubstr;

// Reported by an operation that was under way when the link ended. One begun afterwards gets
// another text, "control task gone".
constexpr std::string_view lost =
    "transport_lost: link transport closed before the operation terminated";

ASYNC_TEST(Link, ASilentHostGetsOnePingAndThenEverythingFails) {
  Rig rig(200ms);
  const Instant start = async::now();
  ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
  // Takes the start of the command off the wire, so that the ping is the next message to come.
  co_await rig.next();
  EXPECT_TRUE(holds<proto::Ping>(co_await rig.next(1s)));
  // Three heartbeat intervals of 200 ms pass without a word from the host before it is pinged.
  EXPECT_EQ(async::now() - start, 600ms);

  co_await rig.send({proto::Ping{7}});  // Any frame starts the count again.
  EXPECT_EQ(std::get<proto::Pong>((co_await rig.next())->msg).nonce, 7U);
  // This operation begins at 600 ms on a link that still works and is never answered, so it ends
  // with the link and not by itself.
  EXPECT_THAT(co_await error_of(await_list_result(*rig.link, {})), HasSubstr(lost));
  // The host last spoke at 600 ms. Failure takes four silent intervals, one more than the ping
  // does: 600 + 4 * 200 = 1400 ms.
  EXPECT_EQ(async::now() - start, 1400ms);
  EXPECT_THAT(co_await error_of(exec_collect(std::move(pipe))), HasSubstr(lost));
  EXPECT_EQ(co_await error_of(await_list_result(*rig.link, {})),
            "status transport_lost: control task gone");
  // An `End` closes both of its pipes when it is destroyed, which is how a test can see from
  // outside that a carrier was let go. `rig.link` still exists here.
  EXPECT_TRUE(rig.cable.down->is_closed());
}

ASYNC_TEST(Link, AFloodOfProgressHoldsNothingUpAndAResultNeedsAnOutcome) {
  struct Case {
    ProgressUse use;
    std::size_t text;
    // Eight texts of 300 KiB reach the bound on size: three make 900 KiB and a fourth would pass 1
    // MiB. A single text of 3 MiB is kept nevertheless, so the bound does not turn away a message
    // that finds nothing waiting.
    int sent, kept;
  };
  // Beyond 64 messages, or 1 MiB of them, the rest are dropped; a command's are never kept.
  for (const auto [use, text, sent, kept] :
       {Case{ProgressUse::Read, 10, 100, 64}, Case{ProgressUse::Read, 300 << 10, 8, 3},
        Case{ProgressUse::Read, 3 << 20, 3, 1}, Case{ProgressUse::Dropped, 10, 100, 0}}) {
    SCOPED_TRACE(text);
    // The control frame limit is raised to 4 MiB because a progress message of 3 MiB has to fit
    // into one frame; the usual 1024 bytes would not hold it.
    Rig rig(0s, 4 << 20);
    OperationHandle operation = co_await rig.link->run_operation(proto::UpParams{}, use);
    co_await rig.next();
    for (int i = 0; i < sent; ++i) {
      co_await rig.send(
          {proto::OperationProgress{.operation_id = 1, .msg = std::string(text, 'x')}});
    }
    // The result carries no outcome at all, neither bytes nor an error, and the client has to turn
    // that into an error of its own.
    co_await rig.send({proto::OperationResult{.operation_id = 1}});
    // Waits for the result before any progress is read. If unread progress held up the reader of
    // the link, this wait would not end.
    EXPECT_EQ((co_await operation.wait_terminal()).error().wire_code, "empty_outcome");
    // Progress that was kept can still be read after the result, and then the sequence ends, which
    // stops the loop.
    int received = 0;
    while (co_await operation.next_progress()) ++received;
    EXPECT_EQ(received, kept);
  }
}

ASYNC_TEST(Link, EndsWithItsHandleAfterWritingWhatWasQueued) {
  Rig rig;
  const ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
  pipe.control->signal(2);
  // Dropping the handle ends the link while the start and the signal may still be queued. Both
  // must reach the host, in that order, before the carrier goes.
  rig.link.reset();
  EXPECT_TRUE(holds<proto::OperationStart>(co_await rig.next()));
  EXPECT_TRUE(holds<proto::Signal>(co_await rig.next()));
  EXPECT_THAT(co_await error_of(pipe.exit->wait()), HasSubstr(lost));
}

/// A message of the queue, as the tables below write it.
std::string describe(const proto::Control& message) {
  // The plain lambdas win over the generic one for the kinds they name. Any other kind becomes
  // "other", which no table contains, so it shows up as a mismatch.
  return std::visit(Overloaded{
                        [](const proto::OperationStart& start) {
                          return fmt::format("start {}", start.operation_id);
                        },
                        [](const proto::OperationCancel& cancel) {
                          return fmt::format("cancel {}", cancel.operation_id);
                        },
                        [](const proto::PtyResize& resize) {
                          return fmt::format("resize {} {}x{}", resize.operation_id, resize.cols,
                                             resize.rows);
                        },
                        [](const proto::Signal& signal) {
                          return fmt::format("signal {} {}", signal.operation_id, signal.signal);
                        },
                        [](const proto::Ping& ping) { return fmt::format("ping {}", ping.nonce); },
                        [](const proto::Pong& pong) { return fmt::format("pong {}", pong.nonce); },
                        [](const auto&) { return std::string("other"); },
                    },
                    message.msg);
}

/// The inverse of `describe`.
proto::Control message_of(std::string_view text) {
  std::istringstream words{std::string(text)};
  std::string kind;
  std::uint64_t id = 0;
  std::uint32_t first = 0, second = 0;
  char times = 0;
  // For "resize 1 80x24" this reads 1, 80, the letter x and 24. Shorter texts such as "cancel 1"
  // run out early, and the numbers that were not read stay 0.
  words >> kind >> id >> first >> times >> second;
  if (kind == "start") return {proto::OperationStart{.operation_id = id}};
  if (kind == "cancel") return {proto::OperationCancel{.operation_id = id}};
  if (kind == "resize")
    return {proto::PtyResize{.operation_id = id, .cols = first, .rows = second}};
  if (kind == "signal") return {proto::Signal{.operation_id = id, .signal = first}};
  if (kind == "ping") return {proto::Ping{.nonce = id}};
  // Whatever matched no kind above is taken for a pong, so a new kind of message needs its own
  // line before this one.
  return {proto::Pong{.nonce = id}};
}

// With both places taken, a posted message goes behind them and not away, but there it merges with
// what it repeats. A newer resize takes over the place of the older one for the same operation:
// "resize 1 100x30" stands where 80x24 was, ahead of "resize 2 5x5". Of three equal signals the
// first two fill the places and the third merges, while signal 15 differs and stays. With room
// left, nothing merges.
TEST(CommandQueue, PutsHeartbeatsFirstAndLosesNoCancelResizeOrSignal) {
  // Starts are pushed, heartbeats go their own way, and the rest is posted, into two places.
  struct Case {
    std::string_view name;
    std::vector<std::string_view> posted;
    std::vector<std::string> written;
  };
  const Case cases[] = {
      {"heartbeats overtake",
       {"start 1", "start 2", "ping 1", "pong 7"},
       {"ping 1", "pong 7", "start 1", "start 2"}},
      {"past a full queue nothing is lost",
       {"start 1", "start 2", "cancel 1", "signal 2 2", "cancel 2"},
       {"start 1", "start 2", "cancel 1", "signal 2 2", "cancel 2"}},
      {"the last resize counts",
       {"start 1", "start 2", "resize 1 80x24", "resize 2 5x5", "resize 1 100x30"},
       {"start 1", "start 2", "resize 1 100x30", "resize 2 5x5"}},
      {"repeats merge only once full",
       {"signal 1 2", "signal 1 2", "signal 1 2", "signal 1 15", "cancel 1", "cancel 1"},
       {"signal 1 2", "signal 1 2", "signal 1 15", "cancel 1"}},
      {"a resize with room stays",
       {"resize 1 1x1", "resize 1 2x2"},
       {"resize 1 1x1", "resize 1 2x2"}},
  };
  for (const auto& [name, posted, written] : cases) {
    CommandQueue queue(2, 1024);
    for (const std::string_view text : posted) {
      // Covers both "ping" and "pong", the two kinds that travel as heartbeats.
      if (text.starts_with("p")) {
        EXPECT_TRUE(queue.post_heartbeat(message_of(text)));
      } else if (text.starts_with("start")) {
        // No case pushes more than two starts, so a push finds one of the two places free.
        EXPECT_TRUE(queue.push(message_of(text)));
      } else {
        queue.post(message_of(text));
      }
    }
    // Receiving begins only after everything is posted, so the order seen here is the queue's
    // choice and not a matter of timing.
    std::vector<std::string> taken;
    while (const auto message = queue.try_receive()) taken.push_back(describe(*message));
    EXPECT_EQ(taken, written) << name;
  }

  CommandQueue queue(2, 1024);
  // Heartbeats do not use the two places but have a bound of their own: sixteen are taken and the
  // seventeenth is refused.
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(queue.post_heartbeat(message_of("pong 1")));
  EXPECT_FALSE(queue.post_heartbeat(message_of("pong 1")));
  queue.close();
  // After the close a posted message vanishes silently, while a push reports its refusal. What was
  // queued before can still be received, so the count below is 16 and not 17.
  queue.post(message_of("cancel 1"));
  EXPECT_FALSE(queue.push(message_of("start 1")));
  int left = 0;
  while (queue.try_receive()) ++left;
  EXPECT_EQ(left, 16);
}

/// An exec whose start is `length` bytes long, for an operation id below 128.
proto::ExecParams exec_of_length(std::size_t length) {
  proto::ExecParams params{.argv = {""}};
  std::string& argument = params.argv[0];
  // Approaches the length in steps: append what is missing, measure again, and cut any excess that
  // longer length prefixes brought. The length has to be one that some argument can give. Where a
  // prefix grows, one more character adds more than one byte, and for a total skipped in that way
  // the loop would swing to and fro without end.
  while (true) {
    const std::size_t size = proto::encoded_length(
        proto::Control{proto::OperationStart{.operation_id = 1, .params = params}});
    if (size == length) return params;
    // The lengths inside may take a byte more or less.
    if (size < length) argument.append(length - size, 'x');
    if (size > length) argument.resize(argument.size() - (size - length));
  }
}

Secret token_of_length(std::size_t length) {
  std::string token;
  // Grows by one character at a time and stops at the first size that is not below `length`. That
  // is the exact size unless a length prefix grows at that very point, which the lengths used
  // here, 1024 and 1025, do not meet.
  while (proto::encoded_length(
             proto::Control{proto::UpdateAccessToken{proto::Secret{Secret(token)}}}) < length) {
    token += 'x';
  }
  return Secret(token);
}

ASYNC_TEST(Link, RefusesAMessageTooLongForAFrameAloneAndGoesOn) {
  Rig rig;
  const std::size_t max = rig.codec.max_body;
  const auto refusal = [&](std::size_t length) {
    return fmt::format("status too_long: control message length {} exceeds max {}", length, max);
  };
  // The limit itself still passes and one byte more does not. Both ways of sending are held to it:
  // starting an operation and pushing a token.
  for (const std::size_t length : {max, max + 1}) {
    const std::string error = length > max ? refusal(length) : std::string(test::no_error);
    EXPECT_EQ(
        co_await error_of(rig.link->run_operation(exec_of_length(length), ProgressUse::Dropped)),
        error);
    EXPECT_EQ(co_await error_of(push_access_token(rig.link->commands(), token_of_length(length))),
              error);
    // At the limit two messages arrive, the start and the token; above it none does. The check
    // after the loop makes sure that nothing else was sent.
    for (int i = 0; i < (length > max ? 0 : 2); ++i) EXPECT_TRUE(co_await rig.next());
    EXPECT_FALSE(co_await rig.next());
  }

  ExecVerb verb;
  // The argument alone is twice the limit, so the refusal does not depend on how much the rest of
  // the start adds.
  verb.argv = {std::string(2 * max, 'x')};
  EXPECT_THAT(co_await error_of(open_pipe(*rig.link, verb, {})), HasSubstr("exceeds max 1024"));
  // An operation that fits still goes through after the refusals, so a message that is too long
  // costs only its own operation and not the link.
  co_await rig.link->run_operation(proto::ListParams{}, ProgressUse::Read);
  EXPECT_TRUE(holds<proto::OperationStart>(co_await rig.next()));
  EXPECT_FALSE(rig.link->is_closed());
}

ASYNC_TEST(Link, TakesTheHostsLimitOnControlMessagesOnlyUpToFourMebibytes) {
  // A stated 0 counts as no statement and gives 1 MiB. The value 2^32 would become 0 if it were
  // narrowed to 32 bits before it is capped, so that case tells the two orders apart.
  const std::pair<std::uint64_t, std::size_t> cases[] = {
      {0, 1 << 20},
      {1000, 1000},
      {std::uint64_t{1} << 32, 4 << 20},
      {std::numeric_limits<std::uint64_t>::max(), 4 << 20}};
  for (const auto& [stated, taken] : cases) {
    SCOPED_TRACE(stated);
    Rig rig(proto::ServerHello{.limits = proto::Limits{.max_control_frame = stated}});
    EXPECT_EQ(
        co_await error_of(
            rig.session->run_operation(exec_of_length(taken + 1), ProgressUse::Dropped)),
        fmt::format("status too_long: control message length {} exceeds max {}", taken + 1, taken));
    co_await rig.session->run_operation(proto::ListParams{}, ProgressUse::Read);
    // Besides checking the start, this accepts stream 1, which the raw write below needs.
    EXPECT_TRUE(holds<proto::OperationStart>(co_await rig.next()));

    // A longer message from the host ends the link as soon as its length has come.
    std::string length;
    // Only the four bytes of the length are sent, with no body after them. A client that waited
    // for the body before it judged the length would not close within the second.
    append_big_endian(length, static_cast<std::uint32_t>(taken + 1));
    co_await rig.streams[1]->write(length);
    EXPECT_TRUE(co_await async::with_timeout(1s, rig.session->closed()));
  }
}

ASYNC_TEST(Link, AnswersAPingAheadOfAQueueThatItsHostDoesNotRead) {
  Rig rig;
  std::vector<OperationHandle> started;
  // Runs until `run_operation` itself has to wait, since the host reads nothing. It has no end of
  // its own and is stopped by the race when the host's part is done.
  const auto start_until_stalled = [&]() -> Task<> {
    while (true)
      started.push_back(
          co_await rig.link->run_operation(exec_of_length(1000), ProgressUse::Dropped));
  };
  const auto play_host = [&]() -> Task<> {
    co_await rig.accept_up_to(1);
    co_await test::settle();
    // Counted after things have settled, so this is the number of starts that were accepted while
    // nothing was being read.
    const std::size_t started_then = started.size();
    co_await rig.send({proto::Ping{7}});
    co_await rig.send({proto::OperationResult{1, proto::Bytes{}}});
    // The reader waits for nothing that the writer does.
    EXPECT_TRUE(co_await async::with_timeout(1s, started.at(0).wait_terminal()));

    std::size_t starts_before = 0;
    while (!holds<proto::Pong>(co_await rig.next())) ++starts_before;
    // At least 63 of the starts accepted before the ping must come after the pong. If 80 had been
    // accepted, for example, no more than 17 might precede it.
    EXPECT_LE(starts_before + 63, started_then);
  };
  co_await async::race(start_until_stalled(), play_host());
}

ASYNC_TEST(ExecPipe, TheStatusWaitsForTheOutputAndDoesNotVouchForAShortOne) {
  constexpr int highest = std::numeric_limits<int>::max();
  // A second number other than 0 decides the status, whatever the first one is: {3, 9} gives 128 +
  // 9 = 137. A negative one adds nothing, which leaves 128, and a huge one stops at the highest
  // int instead of overflowing.
  const std::pair<proto::ExecResult, int> cases[] = {
      {{3, 0}, 3}, {{3, 9}, 137}, {{0, -1}, 128}, {{0, highest}, highest}};
  for (const auto& [result, status] : cases) {
    Rig rig;
    ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
    co_await rig.end_command(result);
    // Gives up standard error, so that only standard output can still hold back the status.
    pipe.error.reset();
    // The result has already arrived, yet the status is withheld because the output has not ended.
    EXPECT_FALSE(co_await async::with_timeout(1s, pipe.exit->wait()));
    co_await rig.streams[3]->shutdown();
    co_await async::read_to_end(*pipe.output);
    EXPECT_EQ(co_await pipe.exit->wait(), status);
  }

  Rig rig;
  ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
  co_await rig.end_command({});
  // The result has come but the output was cut off before its end. Collecting must fail here, or a
  // partial output would pass for a complete one.
  rig.host->abort();
  EXPECT_THAT(co_await error_of(exec_collect(std::move(pipe))), HasSubstr(lost));
}

// The streams are taken by shared pointer and by value, so the coroutine keeps them alive for as
// long as it runs.
Task<> send_output(std::shared_ptr<Stream> output, std::shared_ptr<Stream> errors,
                   std::size_t size) {
  try {
    co_await output->write(std::string(size, 'y'));
    co_await output->shutdown();
    co_await errors->shutdown();
  } catch (const IoError&) {
    // The client has given up on the command.
  }
}

ASYNC_TEST(ExecPipe, CollectsAnOutputOnlyUpToItsBound) {
  constexpr std::size_t bound = 16 << 20;
  for (const std::size_t size : {bound, bound + 1}) {
    Rig rig;
    ExecPipe pipe = co_await open_pipe(*rig.link, ExecVerb{}, {});
    co_await rig.end_command({});
    // Both output streams must be in `streams` before they are handed on; a missing entry would be
    // passed as a null pointer.
    co_await rig.accept_up_to(5);
    // Sending and collecting run side by side. With one byte over the bound the client stops
    // reading early, and `send_output` swallows the resulting write error so that the join still
    // gives the collector's error.
    const auto [sent, error] = co_await async::join(
        send_output(rig.streams[3], rig.streams[5], size), error_of(exec_collect(std::move(pipe))));
    EXPECT_EQ(error,
              size > bound
                  ? "status too_long: standard output of the command exceeds 16777216-byte cap"
                  : test::no_error);
  }
}

ASYNC_TEST(ExecPipe, TakesOnlyAnExecAndItsTerminalSizeOnlyWithATerminal) {
  Rig rig;
  EXPECT_EQ(co_await error_of(open_pipe(*rig.link, ListVerb{}, {})),
            "protocol error: exec pipe on a non-exec verb");
  // The wrong verb is refused before anything is sent.
  EXPECT_FALSE(co_await rig.next());

  for (const bool pty : {true, false}) {
    ExecVerb verb;
    verb.argv = {"sh"};
    // The size is given in both rounds, but without a terminal it is left out of the start and
    // arrives as 0 columns. Releasing the pipe of the first round sends no control message, so the
    // next one read is the second start.
    const ExecPipe pipe = co_await open_pipe(
        *rig.link, verb, {.env = {{"A", "1"}}, .pty = pty, .size = TerminalSize{80, 24}});
    const auto message = co_await rig.next();
    const auto& params =
        std::get<proto::ExecParams>(std::get<proto::OperationStart>(message->msg).params);
    EXPECT_EQ(params.alloc_pty, pty);
    EXPECT_EQ(params.pty_cols, pty ? 80U : 0U);
    EXPECT_EQ(params.env.at(0).value, "1");
    EXPECT_LT(params.stdio_stream, params.stderr_stream);
  }
}

ASYNC_TEST(TcpPipe, IsCancelledByItsWriterUnlessThatHalfClosed) {
  for (const bool half_closed : {false, true}) {
    Rig rig;
    ExecPipe pipe = co_await open_tcpip(*rig.link, "box", "localhost", 80);
    co_await rig.next();
    if (half_closed) co_await pipe.input->shutdown();
    pipe.input.reset();
    // One cancel is sent in either case, and the flag decides when. Dropping the writer without a
    // half-close cancels at once. After a half-close the answer may still be wanted, so the cancel
    // waits until the reader is dropped as well.
    EXPECT_EQ(holds<proto::OperationCancel>(co_await rig.next()), !half_closed);
    pipe.output.reset();
    EXPECT_EQ(holds<proto::OperationCancel>(co_await rig.next()), half_closed);
  }
}

/// What the link has sent on the cable so far, frame by frame, without pings: "3 syn" or "1 data".
Task<std::vector<std::string>> frames_on(test::MemoryPipe& cable) {
  std::string bytes;
  std::array<char, 4096> buffer{};
  // Stops when nothing has come for 1 ms, so the caller has to let the link write without waiting
  // for an answer.
  while (const auto size = co_await async::with_timeout(1ms, cable.read_some(buffer))) {
    bytes.append(buffer.data(), *size);
  }
  std::vector<std::string> frames;
  std::string_view rest = bytes;
  while (const auto frame = take_frame(rest)) {
    const Header& header = frame->header;
    if (header.stream_id == 0) continue;
    // A frame may carry several flags and is named after the first that matches, reset before syn
    // before fin. A frame that opens a stream is therefore "syn" even if it has data.
    const std::string_view flag = header.has(flag::rst)   ? "rst"
                                  : header.has(flag::syn) ? "syn"
                                  : header.has(flag::fin) ? "fin"
                                                          : "data";
    frames.push_back(fmt::format("{} {}", header.stream_id, flag));
  }
  co_return frames;
}

ASYNC_TEST(Link, AStreamThatAnOperationNamesIsResetOnlyAfterItsStart) {
  // The first frame of stream 1 is the start, and the last a TCP stream's cancel.
  struct Case {
    std::string_view name;
    bool tcp;
    bool released_at_once;
    std::vector<std::string> frames;
  };
  const Case cases[] = {
      {"a command released at once", false, true, {"3 syn", "5 syn", "1 syn", "3 rst", "5 rst"}},
      {"a command released later", false, false, {"3 syn", "5 syn", "1 syn", "5 rst", "3 rst"}},
      {"a TCP stream released at once", true, true, {"3 syn", "1 syn", "3 rst", "1 data"}},
      {"a TCP stream released later", true, false, {"3 syn", "1 syn", "3 rst", "1 data"}},
  };
  for (const auto& [name, tcp, released_at_once, expected] : cases) {
    // A bare cable without a `Rig`, because the rig's host would read the bytes from `up` that
    // `frames_on` has to see.
    const Cable cable;
    const LinkHandle link(cable.near_end(), LinkLimits{1024, 0s});
    {
      const ExecPipe pipe = co_await (tcp ? open_tcpip(link, "box", "localhost", 80)
                                          : open_pipe(link, ExecVerb{}, {}));
      // Gives the link time to write the start before the pipe is dropped at the end of this
      // block. Without it the release finds the start possibly still queued, and the resets must
      // wait behind it.
      if (!released_at_once) co_await settle();
    }
    EXPECT_EQ(co_await frames_on(*cable.up), expected) << name;
  }
}

Task<MintedBearer> mint(std::vector<Duration>& finished, Instant start) {
  co_await async::sleep(1s);
  finished.push_back(async::now() - start);
  // The first mint fails, which makes the renewal try again; the later ones succeed.
  if (finished.size() == 1) throw Error("offline");
  co_return MintedBearer{Secret("fresh"), 100s};
}

// The redeem within a mint is shielded where it is made, so that the rest of a mint, its retries
// and pauses, ends with the renewal.
ASYNC_TEST(Renewal, RenewsEarlyRetriesAndEndsAMintUnderWayWithItself) {
  Rig rig;
  // Declared before the renewal and so destroyed after it, since each mint writes into this vector
  // through a reference.
  std::vector<Duration> mints;
  const Instant start = async::now();
  async::TaskHandle renewal =
      spawn_token_refresh(*rig.link, [&] { return mint(mints, start); }, 1h);
  // The token has an hour to live, so the wait must be longer than that hour less the margin; the
  // usual 1 ms would find nothing.
  const auto message = co_await rig.next(2h);
  const auto& update = std::get<proto::UpdateAccessToken>(message->msg);
  EXPECT_EQ(update.access_token->value.expose(), "fresh");

  // Cancels at 3512 + 5.5 = 3517.5 s. The new token lives only 100 s, so another update would fall
  // well within the hour waited below if the renewal were still running.
  co_await async::sleep(5500ms);
  renewal.cancel();
  EXPECT_FALSE(co_await rig.next(1h));
  // The first mint starts 120 s before the hour is over and takes 1 s: 3600 - 120 + 1 = 3481. The
  // retry comes 30 s after that failure and takes 1 s again: 3512.
  EXPECT_THAT(mints, ElementsAre(3481s, 3512s));
}

TEST(SshCommand, ADataBridgeTrustsOnlyItsRouteAndRefusesAnOptionForAHost) {
  const test::TempDir dir;
  const auto command_for = [&](std::string endpoint) {
    return data_bridge_carrier_command(
        data_route_from_access({.mode = "gateway_bridge",
                                .route_id = "it's 1",
                                .gateway_endpoint = std::move(endpoint),
                                .gateway_host_key = " ssh-ed25519 AAAA\n"}),
        {.user = "quandel", .port = 7}, {.cache_dir = dir.path()});
  };
  for (const auto* endpoint : {"", ":22", "-oProxyCommand=calc", "gw x", "a@gw"}) {
    EXPECT_EQ(error_of([&] { return command_for(endpoint); }),
              "transport: data_access: invalid gateway endpoint " + debug_quote(endpoint));
  }
  // The refusals above happen before any known-hosts file is written, so they leave nothing behind
  // in the cache folder.
  EXPECT_TRUE(platform::list_directory(dir.path()).empty());

  const CarrierCommand carrier = command_for("gw:2222");
  const auto& args = carrier.command.args;
  // The blanks and the line end around the stated key are trimmed, and the port is put in the
  // bracketed form that known-hosts files use for ports other than 22.
  EXPECT_EQ(platform::read_file(carrier.known_hosts->path()), "[gw]:2222 ssh-ed25519 AAAA\n");
  // The host and port come from the endpoint, not from the options, whose port is 7. The remote
  // command is a single argument that a shell will split, so the quote in the route id is closed,
  // escaped and opened again.
  EXPECT_THAT(std::vector(args.end() - 4, args.end()),
              ElementsAre("-p", "2222", "gw", R"(bouncer data-bridge --route 'it'\''s 1')"));
}

TEST(SshCommand, NothingCanLeaveItsPlaceInAHopsProxyCommand) {
  const test::TempDir dir;
  const Path pins = dir.path() / "100% pins";
  const auto command_for = [&](std::string user, std::string endpoint, std::string route) {
    return link_carrier_command(
        {.host = "target", .user = user, .identity_file = "O'Neil 50%x"},
        {.cache_dir = pins,
         .gateway_hop = GatewayHop{.gateway_endpoint = endpoint, .route_id = route}});
  };
  EXPECT_THAT(error_of([&] { return command_for("a;b", "gw", "r"); }), HasSubstr("invalid user"));
  EXPECT_THAT(error_of([&] { return command_for("u", "-gw", "r"); }), HasSubstr("invalid gateway"));
  EXPECT_THAT(error_of([&] { return command_for("u", "gw", "%h"); }), HasSubstr("invalid route"));
  // Windows OpenSSH runs the line without a shell.
  const bool has_shell = openssh::native_path_style == openssh::PathStyle::Posix;
  // The percent sign is doubled twice because two programs expand it. `50%x` becomes `50%%x` for
  // the inner ssh, which expands the option, and `50%%%%x` for the outer one, which first expands
  // the whole proxy command.
  const std::string identity =
      has_shell ? R"('IdentityFile="O'\''Neil 50%%%%x"')" : R"("IdentityFile=\"O'Neil 50%%%%x\"")";
  const auto& args = command_for("u", "gw", "r").command.args;
  EXPECT_THAT(args, testing::Contains(HasSubstr(" -o " + identity + " -l u ")));
  // The carrier's own ssh expands its identity file's name once, and only as an option: it looks
  // for the file named by `-i` before it expands the name.
  EXPECT_THAT(args, testing::Not(testing::Contains("-i")));
  // Here only the outer ssh expands the name, so a single doubling is enough.
  EXPECT_THAT(args, testing::Contains(R"(IdentityFile="O'Neil 50%%x")"));
  // No release expands the name of the global file, which holds the pins.
  const CarrierCommand carrier = command_for("u", "gw", "r");
  const std::string global =
      "GlobalKnownHostsFile=" + openssh::quote_config_path(carrier.known_hosts->path().string(),
                                                           openssh::native_path_style,
                                                           openssh::Tokens::Kept);
  // Makes sure that the path really contains a lone percent sign; otherwise the checks around it
  // would show nothing.
  EXPECT_THAT(global, HasSubstr("100% pins"));
  EXPECT_THAT(carrier.command.args, testing::Contains(global));
  // The same folder also appears doubled, in an argument whose percent signs are expanded once.
  EXPECT_THAT(carrier.command.args, testing::Contains(HasSubstr("100%% pins")));
  // Leaves the global file as the only source of known host keys.
  EXPECT_THAT(carrier.command.args, testing::Contains("UserKnownHostsFile=/dev/null"));
}

}  // namespace
}  // namespace tavrin::link
