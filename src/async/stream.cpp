#include "async/stream.h"

#include <algorithm>
#include <array>
#include <limits>
#include <memory>

#include "async/wait_queue.h"
#include "base/text.h"

namespace tavrin::async {
namespace {

constexpr std::size_t read_step = 16 * 1024;
// Half the window of a link stream, which returns credit as it is read: a burst that has filled the
// window gets half of it back at the first read, and the rest can follow while the first half is
// still on its way, in place of all of it at the end.
constexpr std::size_t copy_step = 128 * 1024;
// Where a copy starts: it doubles up to the step while reads fill it. Under Wine a read's buffer
// becomes resident whole, however little comes, and a carried SMB client mostly moves requests and
// answers of a few hundred bytes.
constexpr std::size_t first_copy_step = 16 * 1024;

}  // namespace

Task<std::string> read_up_to(ByteReader& reader, std::size_t count) {
  std::string bytes;
  while (bytes.size() < count) {
    const std::size_t filled = bytes.size();
    bytes.resize(filled + std::min(count - filled, read_step));
    const std::size_t size = co_await reader.read_some(std::span(bytes).subspan(filled));
    bytes.resize(filled + size);
    if (size == 0) break;
  }
  co_return bytes;
}

Task<std::string> read_to_end(ByteReader& reader) {
  return read_up_to(reader, std::numeric_limits<std::size_t>::max());
}

Task<std::uint64_t> copy(ByteReader& reader, ByteWriter& writer) {
  std::size_t step = first_copy_step;
  // Left untouched, so that a quiet stream costs no memory.
  auto buffer = std::make_unique_for_overwrite<char[]>(step);
  std::uint64_t total = 0;
  while (const std::size_t size = co_await reader.read_some({buffer.get(), step})) {
    // What the read gave its peer to send, such as the credit of a link stream, leaves first: on a
    // busy machine, whoever the write wakes may take the processor from us for a while.
    co_await yield();
    co_await writer.write({buffer.get(), size});
    total += size;
    if (size == step && step < copy_step) {
      step *= 2;
      buffer = std::make_unique_for_overwrite<char[]>(step);
    }
  }
  co_return total;
}

Task<std::optional<std::string>> LineReader::next() {
  while (true) {
    const std::string_view held = std::string_view(buffer_).substr(start_);
    if (const auto end = held.substr(0, max_line_bytes + 1).find('\n'); end != held.npos) {
      std::string line = take(end);
      ++start_;
      if (line.ends_with('\r')) line.pop_back();
      co_return line;
    }
    if (held.size() > max_line_bytes) {
      const std::size_t whole_characters = first_bytes(held, max_line_bytes).size();
      co_return take(whole_characters > 0 ? whole_characters : max_line_bytes);
    }
    if (ended_) co_return held.empty() ? std::nullopt : std::optional(take(held.size()));

    std::array<char, read_step> chunk;
    const std::size_t size = co_await reader_.read_some(chunk);
    buffer_.erase(0, std::exchange(start_, 0)).append(chunk.data(), size);
    ended_ = size == 0;
  }
}

std::string LineReader::take(std::size_t size) {
  return decode_lossy(std::string_view(buffer_).substr(std::exchange(start_, start_ + size), size));
}

}  // namespace tavrin::async
