#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::link {

using StreamId = std::uint32_t;

enum class Tag : std::uint8_t { Data, WindowUpdate, Ping, GoAway };

namespace flag {
inline constexpr std::uint16_t syn = 1;
inline constexpr std::uint16_t ack = 2;
inline constexpr std::uint16_t fin = 4;
inline constexpr std::uint16_t rst = 8;
}  // namespace flag

enum class GoAwayCode : std::uint32_t { Normal, ProtocolError, InternalError };

struct Header {
  static constexpr std::size_t size = 12;

  Tag tag{};
  std::uint16_t flags = 0;
  StreamId stream_id = 0;
  /// By the tag: the body's size, a credit, a ping's value or a `GoAwayCode`.
  std::uint32_t length = 0;

  bool has(std::uint16_t bit) const { return (flags & bit) != 0; }
  bool operator==(const Header&) const = default;
};

/// For the log, which never shows a body: that is the user's data.
std::string describe(const Header& header);

void append_header(std::string& out, const Header& header);

struct Frame {
  Header header;
  std::string_view body;
};

/// What has come of the next frame, for the log.
std::string describe_partial(std::string_view bytes);

/// Takes one frame off the front of `bytes` if all of it is there. Throws an `Error` for a header
/// after which the framing cannot be trusted.
std::optional<Frame> take_frame(std::string_view& bytes);

}  // namespace tavrin::link
