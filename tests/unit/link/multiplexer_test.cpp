/*
 * Exercises the stream multiplexer at two levels. The Connection tests work on the protocol state
 * itself: feed pushes hand-written frames in and sent drains what was queued, so exact bytes and
 * their order can be compared without a transport. The Mux tests put MuxHandle on an in-memory
 * cable, where tasks read, write and close at the same time. Frames are spelled in hex as version,
 * type, flags, stream id and length, and a client's own streams take the odd ids from 1.
 */
#include "async/race.h"
#include "base/hash.h"
#include "link/peer.h"

namespace tavrin::link {
namespace {

using test::error_of;
using test::settle;
using testing::HasSubstr;

constexpr std::uint32_t half_window = stream_window / 2;

// take_frame moves `rest` past the frame it returns, and the loop ends when no whole frame is
// left. An incomplete tail is dropped without a failure, so a miscounted length in a test can go
// unnoticed.
void feed(Connection& connection, const std::string& bytes) {
  std::string_view rest = bytes;
  while (const auto frame = take_frame(rest)) connection.handle_frame(*frame, {});
}

// Taking the bytes empties the outbox, so a second call shows just what was queued since the
// first. Some tests call it merely to clear what came before.
std::string sent(Connection& connection) {
  std::string bytes;
  connection.outbox.take(bytes);
  return bytes;
}

// Type 0 is data, 1 a window update, 2 a ping and 3 a go-away. Flag 1 opens a stream, 2
// acknowledges, 4 finishes and 8 resets. Outside data frames the last field carries credit, the
// ping's number or the go-away's code.
TEST(Connection, AnswersHandWrittenFrames) {
  const std::string protocol_error = "00 03 0000 00000000 00000001";
  const std::pair<std::string, std::string> cases[] = {
      {hex("00 02 0001 00000000 0000002A"), "00 02 0002 00000000 0000002A"},  // A ping.
      {hex("00 02 0001 00000009 0000002A"), ""},                              // For no stream.
      {hex("00 00 0000 00000009 00000001 61"), ""},                           // Late data.
      {hex("00 02 0002 00000000 0000002A"), protocol_error},                  // A stray pong.
      {hex("00 00 0001 00000003 00000000"), protocol_error},                  // One of our ids.
      {hex("00 01 0001 00000002 00000000  00 01 0001 00000002 00000000"), protocol_error},
      {hex("00 01 0001 00000002 FFFFFFFF"), protocol_error},  // Too much credit in a SYN.
      {hex("00 01 0000 00000001 FFFFFFFF"), protocol_error},
      {hex("00 00 0000 00000001 00040001") + std::string(stream_window + 1, 'x'), protocol_error}};
  for (const auto& [frames, answer] : cases) {
    Connection connection(Mode::Client);
    // This is stream 1, which the last two cases address. Opening it queues nothing, so the answer
    // to the frames stands alone in the outbox.
    const auto stream = connection.open_stream({});
    feed(connection, frames);
    // The label is cut to 24 bytes because the last case carries more than 256 KiB.
    EXPECT_EQ(sent(connection), hex(answer)) << encode_hex(frames.substr(0, 24));
    // Even after a protocol error the connection still counts as running here, with the go-away
    // merely queued. The excess data must not have reached the reader.
    EXPECT_TRUE(connection.running() && stream->can_write() && !stream->has_unread());
  }
}

TEST(Connection, WritesSmallFramesAndReturnsCreditOnlyForWhatWasRead) {
  Connection connection(Mode::Client);
  const auto stream = connection.open_stream({});
  // One byte above the largest frame gives two frames, 16384 bytes and 1. Only the first carries
  // the opening flag, as the stream was not announced before.
  stream->write(std::string(max_write_frame + 1, 'x'));
  EXPECT_EQ(sent(connection), hex("00 00 0001 00000001 00004000") + std::string(16384, 'x') +
                                  hex("00 00 0000 00000001 00000001 78"));

  feed(connection, hex("00 00 0002 00000001 00040000") + std::string(stream_window, 'y'));
  // One byte short of half the window: reading this much sends nothing, and the single byte after
  // it releases credit for all 131,072 (hex 20000) at once.
  std::string buffer(half_window - 1, '\0');
  stream->read(buffer, {});
  EXPECT_EQ(sent(connection), "");
  stream->read(std::span(buffer).first(1), {});
  EXPECT_EQ(sent(connection), hex("00 01 0000 00000001 00020000"));
}

TEST(Connection, WhatAReleaseSendsDependsOnWhoHasFinished) {
  Connection connection(Mode::Client);
  const std::array streams{connection.open_stream({}), connection.open_stream({}),
                           connection.open_stream({})};
  feed(connection, hex("00 00 0004 00000003 00000000"));
  streams[2]->finish();
  // Stream 1 is open on both sides and gets a reset. On stream 3 the peer has finished, so a
  // finish completes it. Stream 5 sent its finish before this loop and sends nothing more. The
  // order of the expected frames follows from this, with the go-away last.
  for (const auto& stream : streams) connection.retire_stream(*stream);
  connection.close();
  EXPECT_EQ(sent(connection), hex("00 00 0004 00000005 00000000  00 00 0008 00000001 00000000"
                                  "00 00 0004 00000003 00000000  00 03 0000 00000000 00000000"));
}

TEST(Connection, ParksThirtyTwoOfThePeersStreamsAndResetsTheRest) {
  Connection connection(Mode::Client);
  // Ids 2 to 66 are 33 streams. The last, 66 or hex 42, finds the 32 places taken and is reset,
  // while the connection goes on.
  for (StreamId id = 2; id <= 66; id += 2) {
    feed(connection, hex(fmt::format("00 01 0001 {:08X} 00000000", id)));
  }
  EXPECT_EQ(sent(connection), hex("00 00 0008 00000042 00000000"));
  int parked = 0;
  while (connection.accept_stream()) ++parked;
  EXPECT_EQ(parked, 32);
}

TEST(Connection, AStreamThatMustLeaveSomeFreeIsRefusedBeforeTheLimitAndSendsNothing) {
  struct Case {
    std::size_t ours;
    std::size_t parked;
    std::size_t leave_free;
    std::string_view result;
  };
  // The peer's parked streams count like our own against the limit of 128. Opening on top of 111
  // makes 112 and leaves the 16 asked for; on top of 112 it would leave 15. The reserve is checked
  // before the limit, so 128 streams with a reserve are refused quietly, and without one the call
  // throws.
  const Case cases[] = {
      {0, 0, 16, "opened"},    {111, 0, 16, "opened"},      {112, 0, 16, "refused"},
      {80, 32, 16, "refused"}, {79, 32, 16, "opened"},      {112, 0, 0, "opened"},
      {127, 0, 0, "opened"},   {128, 0, 0, "at the limit"}, {128, 0, 16, "refused"},
      {126, 0, 1, "opened"},   {127, 0, 1, "refused"},
  };
  for (const auto& [ours, parked, leave_free, result] : cases) {
    Connection connection(Mode::Client);
    std::vector<std::shared_ptr<StreamCore>> held;
    for (std::size_t i = 0; i < ours; ++i) held.push_back(connection.open_stream({}));
    for (std::size_t i = 0; i < parked; ++i) {
      feed(connection, hex(fmt::format("00 01 0001 {:08X} 00000000", 2 * i + 2)));
    }
    // Clears the outbox, so the check for silence below covers the last open alone.
    sent(connection);
    const std::string outcome = [&] {
      try {
        // A refusal for the reserve is a null stream, not an exception, so callers have to test
        // the pointer.
        return connection.open_stream({}, leave_free) ? "opened" : "refused";
      } catch (const IoError& error) {
        return error.message() == "maximum number of streams reached" ? "at the limit" : "other";
      }
    }();
    EXPECT_EQ(outcome, result) << ours << " " << parked << " " << leave_free;
    EXPECT_EQ(sent(connection), "");
    EXPECT_TRUE(connection.running());
  }
}

ASYNC_TEST(Connection, AResetWakesAWriterThatWaitsForItsTurn) {
  const auto connection = std::make_shared<Connection>(Mode::Client);
  Stream stream(connection, connection->open_stream({}));
  const auto reset_soon = [](Connection& target) -> Task<> {
    // Lets the writer reach its wait first; a reset that came earlier would not test the waking.
    co_await settle();
    feed(target, hex("00 00 0008 00000001 00000000"));
  };
  const auto [written, reset] = co_await async::join(
      error_of(async::with_timeout(1s, stream.write(std::string(stream_window, 'x')))),
      reset_soon(*connection));
  EXPECT_THAT(written, HasSubstr("/1: connection is closed"));
}

TEST(Connection, StopsReadingAPeerThatAsksForAnswersAndNeverReads) {
  const std::pair<const char*, std::string (*)(int)> cases[] = {
      {"pings", [](int) { return hex("00 02 0001 00000000 00000000"); }},
      // Beyond the 32 that are parked, each is reset.
      {"streams", [](int i) { return hex(fmt::format("00 01 0001 {:08X} 00000000", 2 * i + 2)); }},
  };
  for (const auto& [name, frame] : cases) {
    Connection connection(Mode::Client);
    // 2000 pings queue 24,000 bytes of answers, and 1968 resets nearly as many. feed goes past
    // wants_input, which is a request to whoever reads the transport and does not stop
    // handle_frame. Draining the outbox lifts it again.
    for (int i = 0; i < 2000; ++i) feed(connection, frame(i));
    EXPECT_FALSE(connection.wants_input()) << name;
    sent(connection);
    EXPECT_TRUE(connection.wants_input()) << name;
  }
}

TEST(Connection, AStreamHoldsLittleMoreThanItsUnreadBytes) {
  // A host may send a byte a frame; each then costs more in its own piece than it carries.
  for (const std::uint32_t frame_size :
       {16U, 32U, 128U, std::uint32_t{max_write_frame}, stream_window}) {
    SCOPED_TRACE(frame_size);
    Connection connection(Mode::Client);
    const auto stream = connection.open_stream({});
    // Every frame size divides the window, so the frames fill it exactly and never overrun it.
    for (std::uint32_t arrived = 0; arrived < stream_window; arrived += frame_size) {
      feed(connection, hex(fmt::format("00 00 0000 00000001 {:08X}", frame_size)) +
                           std::string(frame_size, 'x'));
    }
    std::string buffer(stream_window, '\0');
    std::size_t unread = stream_window;
    for (const std::size_t left :
         {std::size_t{stream_window - 1000}, std::size_t{stream_window / 3}, std::size_t{0}}) {
      ASSERT_EQ(stream->read(std::span(buffer).first(unread - left), {}), unread - left);
      unread = left;
      // The allowance is a thirty-second of the unread bytes, one full frame and 64 bytes. With
      // 261,144 unread that permits 285,752 held, so storage has to shrink as the reader advances
      // and small frames have to be packed together.
      EXPECT_LE(stream->held(), unread + unread / 32 + max_write_frame + 64) << unread;
    }
    EXPECT_EQ(stream->held(), 0U);
  }
}

// The content depends on stream, side and position, so bytes that are lost, reordered or delivered
// to another stream show up. It is longer than the first window, by at least 500 bytes per id, so
// no transfer can finish without returned credit.
std::string payload(StreamId id, char side) {
  std::string bytes;
  while (bytes.size() < stream_window + 500 * id) {
    const std::string block = sha256(fmt::format("{}{}{}", id, side, bytes.size()));
    for (int i = 0; i < 100; ++i) bytes += block;
  }
  return bytes;
}

// Takes the bytes by value, so that they live in the coroutine while the write is suspended. The
// shutdown is what lets read_to_end on the other side finish.
Task<> send_all(Stream& stream, std::string bytes) {
  co_await stream.write(bytes);
  co_await stream.shutdown();
}

Task<> converse(std::shared_ptr<Stream> stream, char own, char other, int& finished) {
  // Both directions must run together. If each side wrote everything before reading, both would
  // use up their windows and wait for each other forever.
  const auto [sent, received] = co_await async::join(send_all(*stream, payload(stream->id(), own)),
                                                     async::read_to_end(*stream));
  EXPECT_TRUE(received == payload(stream->id(), other)) << stream->id();
  ++finished;
}

ASYNC_TEST(Mux, ManyStreamsCarryTheirOwnDataPastAStalledOneAndOnlyOneTooManyFails) {
  const Cable cable;
  MuxHandle client(cable.near_end(), Mode::Client);
  MuxHandle server(cable.far_end(), Mode::Server);
  // Declared before the task group, so it outlives the tasks that hold a reference to it.
  int finished = 0;
  async::TaskGroup tasks;
  for (std::size_t i = 0; i < link_mux_config.stream_limit; ++i) {
    tasks.spawn(converse(client.open_stream(), 'c', 's', finished));
  }
  EXPECT_EQ(error_of([&] { return client.open_stream(); }), "maximum number of streams reached");

  // This stream is accepted but not read yet. Its sender uses up the window and stops, and the
  // other 127 have to get past it.
  const auto stalled = co_await server.accept_stream();
  for (std::size_t i = 1; i < link_mux_config.stream_limit; ++i) {
    tasks.spawn(converse(co_await server.accept_stream(), 's', 'c', finished));
  }
  co_await settle();
  // Both ends of the 127 other streams have finished by now, and neither end of the stalled one.
  EXPECT_EQ(finished, 2 * 127);
  co_await converse(stalled, 's', 'c', finished);
}

ASYNC_TEST(Mux, ClosingWakesEveryoneKeepsWhatCameAndEndsWithAGoAway) {
  const Cable cable;
  // An optional, so that the handle can be destroyed while its streams are still in use.
  std::optional<MuxHandle> mux(std::in_place, cable.near_end(), Mode::Client);
  const auto stream = mux->open_stream();
  const auto finished = mux->open_stream();
  // The peer sends "hi" on stream 1 and finishes stream 3. That finish is why losing the mux later
  // does not count as a loss for stream 3.
  co_await cable.down->write(
      hex("00 00 0002 00000001 00000002 6869  00 00 0004 00000003 00000000"));
  const auto close_soon = [](std::optional<MuxHandle>& handle) -> Task<> {
    co_await settle();
    handle.reset();
  };

  // The last byte exceeds the window and waits for credit, so the writer is suspended when the mux
  // goes. What had already arrived must still be readable, and the go-away must follow the data
  // already on the wire.
  const auto [written, read, wire, closed] = co_await async::join(
      error_of(stream->write(std::string(stream_window + 1, 'x'))), async::read_to_end(*stream),
      async::read_to_end(*cable.up), close_soon(mux));
  EXPECT_THAT(written, HasSubstr("/1: connection is closed"));
  EXPECT_EQ(read, "hi");
  EXPECT_TRUE(stream->lost() && !finished->lost());
  EXPECT_TRUE(wire.ends_with("x" + hex("00 03 0000 00000000 00000000")));
}

ASYNC_TEST(Mux, BrokenFramingOrAGoAwayEndsItAndAStalledPeerIsNotWaitedFor) {
  // An unknown version, an unknown type, a data length one above 1 MiB and a go-away from the
  // peer. The length is refused from the header, as no body is sent.
  for (const auto* frame : {"01 00 0000 00000001 00000000", "00 04 0000 00000001 00000000",
                            "00 00 0000 00000001 00100001", "00 03 0000 00000000 00000007"}) {
    const Cable cable;
    MuxHandle mux(cable.near_end(), Mode::Client);
    const auto stream = mux.open_stream();
    co_await cable.down->write(hex(frame));
    EXPECT_EQ(co_await async::read_to_end(*stream), "");
    EXPECT_TRUE(stream->lost() && cable.down->is_closed()) << frame;
  }

  const Cable cable;
  {
    MuxHandle mux(cable.near_end(), Mode::Client);
    // Nothing reads the other end of the cable, so this data cannot be flushed. Destroying the mux
    // must still close the cable within the second below.
    co_await mux.open_stream()->write(std::string(half_window, 'x'));
  }
  co_await async::sleep(1s);
  EXPECT_TRUE(cable.down->is_closed());
}

}  // namespace
}  // namespace tavrin::link
