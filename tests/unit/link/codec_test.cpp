/*
 * Pins the Protobuf encoding of the link's messages and the framing of its first message, byte by
 * byte. Encoding is compared with hand-written hex, and decoding is fed input that an encoder
 * would not produce: split messages, unknown fields, broken lengths and floods of tiny entries.
 * The handshake test then runs the decoder behind link_hello, which adds a magic and a length,
 * over an in-memory pipe.
 */
#include "base/encoding.h"
#include "base/hash.h"
#include "link/peer.h"
#include "link/proto/framing.h"
#include "link/proto/wire_format.h"

namespace tavrin::link::proto {
namespace {

using test::error_of;

TEST(Codec, WritesDefaultsOnlyWhereTheirPresenceMeansSomething) {
  EXPECT_EQ(encode(ClientHello{.protocol_min = 2, .protocol_max = 2, .features = {"exec"}}),
            hex("08 02 10 02 1A 04 65 78 65 63"));
  // The zero protocol numbers are left out, but an empty bearer context is written as field 9 with
  // length 0, since its presence is information. The empty Pong below is kept for the same reason,
  // as field 21.
  EXPECT_EQ(encode(ClientHello{.bearer_context = BearerContext{}}), hex("4A 00"));
  EXPECT_EQ(encode(Control{}), "");
  EXPECT_EQ(encode(Control{Pong{}}), hex("AA 01 00"));
}

TEST(Codec, MergesRepeatsAndSkipsWhatItDoesNotKnow) {
  // Field 1 comes twice and its parts are merged: the first gives feature a, the second protocol 2
  // and feature b. Between them stand an unknown group with another group inside and an unknown
  // fixed32, which have to be skipped whole.
  const auto reply = decode<HelloReply>(
      hex("12 00  0A 03 12 01 61  1B 08 01 23 24 1C  2D 01020304  0A 05 08 02 12 01 62"));
  const auto& hello = std::get<ServerHello>(reply.reply);
  EXPECT_EQ(hello.protocol, 2U);
  EXPECT_THAT(hello.features, testing::ElementsAre("a", "b"));
}

TEST(Codec, ErrorsNameThePathToTheField) {
  // The path starts at the innermost field. A tenth varint byte above 1 overflows 64 bits, and the
  // key 80 80 80 80 10 is 16 << 28, one more than 32 bits hold. In 0A 01 08 02 the length covers
  // the key 08 but not its value. Each 1B opens a group, so 101 of them exceed the nesting limit.
  const std::pair<std::string, std::string> cases[] = {
      {hex("0A 04 52 02 08 80"),
       "Limits.max_control_frame: ServerHello.limits: HelloReply.reply: invalid varint"},
      {hex("18 FFFFFFFFFFFFFFFFFF 02"), "invalid varint"},
      {hex("80 80 80 80 10"), "invalid key value: 4294967296"},
      {hex("0E"), "invalid wire type value: 6"},
      {hex("00"), "invalid tag value: 0"},
      {hex("08 01"), "HelloReply.reply: invalid wire type: Varint (expected LengthDelimited)"},
      {hex("0A 05 00"), "HelloReply.reply: buffer underflow"},
      {hex("0A 01 08 02"), "HelloReply.reply: delimited length exceeded"},
      {std::string(101, '\x1B'), "recursion limit reached"},
      {hex("1B 24"), "unexpected end group tag"},
      {hex("0A 03 12 01 FF"),
       "ServerHello.features: HelloReply.reply: invalid string value: data is not UTF-8 encoded"}};
  for (const auto& [bytes, message] : cases) {
    EXPECT_EQ(error_of([&] { return decode<HelloReply>(bytes); }),
              "failed to decode Protobuf message: " + message);
  }
}

std::string repeated(std::string_view bytes, std::size_t times) {
  std::string out;
  out.reserve(bytes.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += bytes;
  return out;
}

TEST(Codec, EntriesTakeAFewTimesTheirMessageAtMost) {
  // An empty entry takes two bytes, and one container 160 decoded.
  constexpr std::size_t frame = 4 << 20;
  std::string labels;
  // The labels take 4,194,296 bytes, and the key and length around them five more, which stays
  // three bytes below 4 MiB.
  append_delimited(labels, 1, repeated(hex("32 00"), frame / 2 - 4));
  const std::pair<std::string, std::string> refused[] = {
      {repeated(hex("0A 00"), frame / 2), "ListResult.containers: "},
      {labels, "ListContainer.labels: ListResult.containers: "},
  };
  // Without a bound, the first message would decode its 2,097,152 entries into 320 MiB. The size
  // in the error is that of the whole message, even where the entries sit in a nested one.
  for (const auto& [bytes, path] : refused) {
    EXPECT_EQ(error_of([&] { return decode<ListResult>(bytes); }),
              fmt::format("failed to decode Protobuf message: {}more entries than a message of {} "
                          "bytes may carry",
                          path, bytes.size()));
  }

  // A list of real containers is far from it, and so is a small message of empty entries.
  ListResult list;
  for (int i = 0; list.containers.size() < 30'000; ++i) {
    list.containers.push_back({.id = encode_hex(sha256(fmt::format("{}", i))),
                               .name = fmt::format("box-{}", i),
                               .state = 1});
  }
  EXPECT_EQ(decode<ListResult>(encode(list)).containers.size(), 30'000U);
  EXPECT_EQ(decode<ListResult>(repeated(hex("0A 00"), 3000)).containers.size(), 3000U);
}

ASYNC_TEST(Handshake, ReadsItsOwnFrameAndNoMore) {
  const std::pair<std::string, std::string_view> cases[] = {
      {"QLNK" + hex("00000002 0A00") + "rest", test::no_error},
      {"QLN", "hello truncated"},
      {"QLNK" + hex("00000002 0A"), "hello truncated"},
      {"Welcome", "bad hello magic: [87, 101, 108, 99]"},
      {"QLNK" + hex("00010001"), "hello length 65537 exceeds max 65536"},
      {"QLNK" + hex("00000001 00"),
       "hello decode: failed to decode Protobuf message: invalid tag value: 0"}};
  for (const auto& [bytes, message] : cases) {
    test::MemoryPipe pipe;
    co_await pipe.write(bytes);
    // Closing the pipe makes the short cases end as truncated instead of waiting for more.
    pipe.close();
    // The length is judged before the body: 00010001 is refused although no body follows. The
    // magic is reported as decimal bytes, here those of "Welc".
    EXPECT_EQ(co_await error_of(link_hello.read<HelloReply>(pipe)), message);
    // Bytes after the hello belong to the next reader, so the handshake must not buffer past its
    // own frame.
    if (message == test::no_error) EXPECT_EQ(co_await async::read_to_end(pipe), "rest");
  }
}

}  // namespace
}  // namespace tavrin::link::proto
