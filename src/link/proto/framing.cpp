#include "link/proto/framing.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "base/encoding.h"
#include "base/scope.h"

namespace tavrin::link::proto {
namespace {

constexpr std::uint64_t max_handshake_body = 65536;
constexpr std::size_t length_size = sizeof(std::uint32_t);

/// `max` is taken as no more than a length field can say.
void check_length(std::string_view name, std::uint64_t length, std::uint64_t max) {
  max = std::min<std::uint64_t>(max, std::numeric_limits<std::uint32_t>::max());
  if (length > max) throw Error(fmt::format("{} length {} exceeds max {}", name, length, max));
}

Task<std::string> read_exactly(async::ByteReader& reader, std::size_t count,
                               std::string_view name) {
  std::string bytes = co_await async::read_up_to(reader, count);
  if (bytes.size() < count) throw Error(fmt::format("{} truncated", name));
  co_return bytes;
}

Task<> write_frame(async::ByteWriter& writer, std::string frame, std::string body) {
  const ScopeExit may_hold_a_bearer([&] {
    wipe(frame);
    wipe(body);
  });
  frame.reserve(frame.size() + length_size + body.size());
  append_big_endian(frame, static_cast<std::uint32_t>(body.size()));
  frame += body;
  co_await writer.write(frame);
}

}  // namespace

Task<> Handshake::write(async::ByteWriter& writer, std::string body) const {
  check_length(name, body.size(), max_handshake_body);
  co_await write_frame(writer, std::string(magic), std::move(body));
}

Task<std::string> Handshake::read_body(async::ByteReader& reader) const {
  const std::string found = co_await read_exactly(reader, magic.size(), name);
  if (found != magic) {
    const std::vector<unsigned char> numbers(found.begin(), found.end());
    throw Error(fmt::format("bad {} magic: [{}]", magic_name, fmt::join(numbers, ", ")));
  }
  const auto length =
      read_big_endian<std::uint32_t>(co_await read_exactly(reader, length_size, name));
  check_length(name, length, max_handshake_body);
  co_return co_await read_exactly(reader, length, name);
}

Task<> LinkCodec::send_control_frame(async::ByteWriter& writer, const Control& message) const {
  std::string body = encode(message);
  check_length("control frame", body.size(), max_body);
  co_await write_frame(writer, "", std::move(body));
}

Task<std::optional<Control>> LinkCodec::read_control_frame(async::ByteReader& reader) const {
  const std::string head = co_await async::read_up_to(reader, length_size);
  if (head.empty()) co_return std::nullopt;
  if (head.size() < length_size) throw Error("control frame truncated");
  const auto length = read_big_endian<std::uint32_t>(head);
  check_length("control frame", length, max_body);
  co_return decode<Control>(co_await read_exactly(reader, length, "control frame"));
}

}  // namespace tavrin::link::proto
