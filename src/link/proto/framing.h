#pragma once

// How messages are set apart on a byte stream. Failures are `Error`s.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/stream.h"
#include "link/proto/codec.h"

namespace tavrin::link::proto {

/// The one frame that each side sends before the multiplexer starts: a magic, a length, a message.
struct Handshake {
  std::string_view magic;
  /// How errors speak of its magic, and of the frame.
  std::string_view magic_name;
  std::string_view name;

  Task<> write(async::ByteWriter& writer, std::string body) const;

  /// Never reads past the frame, because the multiplexer's frames may follow at once.
  template <typename Message>
  Task<Message> read(async::ByteReader& reader) const {
    const std::string body = co_await read_body(reader);
    try {
      co_return decode<Message>(body);
    } catch (const Error& error) {
      throw Error(fmt::format("{} decode: {}", name, error));
    }
  }

  Task<std::string> read_body(async::ByteReader& reader) const;
};

inline constexpr Handshake link_hello{"QLNK", "hello", "hello"};
inline constexpr Handshake data_preface{"QDTA", "data-preface", "data preface"};

/// The frames of the control stream: a length, then a `Control`.
struct LinkCodec {
  std::uint64_t max_body;

  Task<> send_control_frame(async::ByteWriter& writer, const Control& message) const;

  /// None at the end of the stream. Cancelling loses the framing.
  Task<std::optional<Control>> read_control_frame(async::ByteReader& reader) const;
};

}  // namespace tavrin::link::proto
