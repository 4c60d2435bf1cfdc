/*
 * Carries bytes from a writer to a reader through one shared string. Every change to the bytes or
 * the end flag wakes all waiters, which then test their own condition again.
 */
#pragma once

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "async/stream.h"
#include "async/wait_queue.h"

namespace tavrin::test {

/// A bounded byte stream in memory, which hands its bytes on in pieces of random size.
class MemoryPipe final : public async::ByteReader, public async::ByteWriter {
 public:
  static constexpr std::size_t capacity = 64 * 1024;

  Task<std::size_t> read_some(std::span<char> buffer) override {
    while (bytes_.empty() && !ended_) co_await changed_.wait();
    // A quarter of the reads, roughly, give at most 20 bytes, the others at most 65536; the 1
    // keeps the limit above zero.
    const std::size_t limit = 1 + random_() % (random_() % 4 == 0 ? 20 : capacity);
    // After the close the bytes left are still handed out; then the size is 0, the end of the
    // stream.
    const std::size_t size = bytes_.copy(buffer.data(), std::min(buffer.size(), limit));
    bytes_.erase(0, size);
    changed_.wake_all();
    co_return size;
  }

  Task<> write(std::string_view bytes) override {
    while (!bytes.empty()) {
      while (bytes_.size() == capacity && !ended_) co_await changed_.wait();
      // Tested after the wait, since a close also wakes a writer held up by a full pipe.
      if (ended_) throw IoError(IoErrorKind::BrokenPipe, "broken pipe");
      const std::string_view piece = bytes.substr(0, capacity - bytes_.size());
      bytes_ += piece;
      bytes.remove_prefix(piece.size());
      changed_.wake_all();
    }
  }

  Task<> shutdown() override { co_return close(); }

  void close() {
    ended_ = true;
    changed_.wake_all();
  }

  bool is_closed() const { return ended_; }

 private:
  std::string bytes_;
  bool ended_ = false;
  async::WaitQueue changed_;
  std::minstd_rand random_;
};

}  // namespace tavrin::test
