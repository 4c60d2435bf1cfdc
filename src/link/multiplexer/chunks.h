#pragma once

#include <cstddef>
#include <deque>
#include <span>
#include <string>
#include <string_view>

namespace tavrin::link {

/// A stream's received bytes that are yet to be read, in pieces of at most 16 KiB. A piece goes as
/// soon as it has been read, so that a stream holds little more than its unread bytes, and nothing
/// is moved to make room.
class ChunkQueue {
 public:
  void push(std::string_view bytes);
  std::size_t read(std::span<char> into);

  /// Unread bytes.
  std::size_t size() const { return size_; }

  /// What its pieces take in memory.
  std::size_t held() const;

 private:
  std::deque<std::string> chunks_;
  /// Of the first piece.
  std::size_t read_position_ = 0;
  std::size_t size_ = 0;
};

}  // namespace tavrin::link
