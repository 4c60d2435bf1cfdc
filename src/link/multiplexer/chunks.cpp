#include "link/multiplexer/chunks.h"

#include <algorithm>
#include <numeric>

namespace tavrin::link {
namespace {

// A frame's body, as we write them. Every piece has this room, whatever the frames that fill it,
// so that small frames share their pieces.
constexpr std::size_t chunk_size = 16 * 1024;

}  // namespace

void ChunkQueue::push(std::string_view bytes) {
  size_ += bytes.size();
  while (!bytes.empty()) {
    if (chunks_.empty() || chunks_.back().size() == chunk_size) {
      chunks_.emplace_back().reserve(chunk_size);
    }
    std::string& last = chunks_.back();
    const std::size_t taken = std::min(bytes.size(), chunk_size - last.size());
    last += bytes.substr(0, taken);
    bytes.remove_prefix(taken);
  }
}

std::size_t ChunkQueue::read(std::span<char> into) {
  std::size_t done = 0;
  while (done < into.size() && !chunks_.empty()) {
    const std::string& first = chunks_.front();
    const std::size_t size = first.copy(into.data() + done, into.size() - done, read_position_);
    done += size;
    read_position_ += size;
    if (read_position_ == first.size()) {
      chunks_.pop_front();
      read_position_ = 0;
    }
  }
  size_ -= done;
  return done;
}

std::size_t ChunkQueue::held() const {
  return std::accumulate(chunks_.begin(), chunks_.end(), std::size_t{0},
                         [](std::size_t sum, const std::string& chunk) {
                           return sum + sizeof(std::string) + chunk.capacity() + 1;
                         });
}

}  // namespace tavrin::link
