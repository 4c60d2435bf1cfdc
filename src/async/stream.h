#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "async/task.h"
#include "base/error.h"

// Byte streams. Each serves one task at a time and must outlive the call, as must the bytes given.
// Failures are `IoError`s.
namespace tavrin::async {

class ByteReader {
 public:
  virtual ~ByteReader() = default;

  /// Fills a beginning of the buffer, which must not be empty; zero is the end of the stream.
  /// A cancelled read takes nothing.
  virtual Task<std::size_t> read_some(std::span<char> buffer) = 0;
};

class ByteWriter {
 public:
  virtual ~ByteWriter() = default;

  /// Writes everything, waiting for room. A cancelled write may have written a beginning.
  virtual Task<> write(std::string_view bytes) = 0;

  /// Ends the stream after what has been written.
  virtual Task<> shutdown() = 0;
};

/// `count` bytes, or fewer if the stream ends first. Never reads ahead, and takes memory only as
/// bytes arrive. Cancelling loses those read so far.
Task<std::string> read_up_to(ByteReader& reader, std::size_t count);

Task<std::string> read_to_end(ByteReader& reader);

/// Until the reader's end, reading no faster than the writer takes. Does not shut the writer down.
Task<std::uint64_t> copy(ByteReader& reader, ByteWriter& writer);

/// Splits a stream into lines of text, without their "\n" or "\r\n". Invalid UTF-8 is replaced,
/// and a line of more than `max_line_bytes` comes in pieces.
class LineReader {
 public:
  static constexpr std::size_t max_line_bytes = 1024 * 1024;

  explicit LineReader(ByteReader& reader) : reader_(reader) {}

  /// None at the end of the stream. Cancelling loses nothing.
  Task<std::optional<std::string>> next();

 private:
  std::string take(std::size_t size);

  ByteReader& reader_;
  std::string buffer_;
  std::size_t start_ = 0;
  bool ended_ = false;
};

}  // namespace tavrin::async
