#include "link/multiplexer/frame.h"

#include <array>
#include <utility>

#include "base/encoding.h"
#include "base/error.h"

namespace tavrin::link {
namespace {

constexpr std::uint32_t max_data_body = 1024 * 1024;
constexpr std::array tag_names{"Data", "WindowUpdate", "Ping", "GoAway"};

Header decode_header(std::string_view bytes) {
  const auto version = read_big_endian<std::uint8_t>(bytes);
  const auto tag = read_big_endian<std::uint8_t>(bytes.substr(1));
  if (version != 0) throw Error(fmt::format("decode error: unknown version: {}", version));
  if (tag >= tag_names.size())
    throw Error(fmt::format("decode error: unknown frame type: {}", tag));
  return {.tag = static_cast<Tag>(tag),
          .flags = read_big_endian<std::uint16_t>(bytes.substr(2)),
          .stream_id = read_big_endian<StreamId>(bytes.substr(4)),
          .length = read_big_endian<std::uint32_t>(bytes.substr(8))};
}

}  // namespace

std::string describe(const Header& header) {
  return fmt::format("(Header {} {} (len {}) (flags {}))",
                     tag_names.at(std::to_underlying(header.tag)), header.stream_id, header.length,
                     header.flags);
}

void append_header(std::string& out, const Header& header) {
  out += {'\0', static_cast<char>(header.tag)};
  append_big_endian(out, header.flags);
  append_big_endian(out, header.stream_id);
  append_big_endian(out, header.length);
}

std::string describe_partial(std::string_view bytes) {
  if (bytes.empty()) return "(ReadState::Init)";
  if (bytes.size() < Header::size)
    return fmt::format("(ReadState::Header (offset {}))", bytes.size());
  const Header header = decode_header(bytes);
  return fmt::format("(ReadState::Body (header {}) (offset {}) (buffer-len {}))", describe(header),
                     bytes.size() - Header::size, header.length);
}

std::optional<Frame> take_frame(std::string_view& bytes) {
  if (bytes.size() < Header::size) return std::nullopt;
  const Header header = decode_header(bytes);
  const std::size_t body_size = header.tag == Tag::Data ? header.length : 0;
  if (body_size > max_data_body)
    throw Error(fmt::format("frame body is too large ({})", body_size));
  if (bytes.size() < Header::size + body_size) return std::nullopt;
  const Frame frame{header, bytes.substr(Header::size, body_size)};
  bytes.remove_prefix(Header::size + body_size);
  return frame;
}

}  // namespace tavrin::link
