#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "async/wait_queue.h"
#include "link/multiplexer/frame.h"

namespace tavrin::link {

/// The frames that are yet to be written. They leave together, as one batch, in one large write.
class Outbox {
 public:
  void push(const Header& header, std::string_view body = {}) {
    append_header(bytes_, header);
    bytes_ += body;
    filled.wake_all();
  }

  bool empty() const { return bytes_.empty(); }

  /// Counts the batches taken so far.
  std::uint64_t batch() const { return batch_; }

  /// Replaces `into`, whose storage serves the next batch unless a burst made it large.
  void take(std::string& into) {
    if (into.capacity() > kept_capacity) {
      into = std::string();
    } else {
      into.clear();
    }
    into.swap(bytes_);
    ++batch_;
    taken.wake_all();
  }

  async::WaitQueue filled;
  async::WaitQueue taken;

 private:
  // Room for several streams' turns in a batch.
  static constexpr std::size_t kept_capacity = 1 << 20;

  std::string bytes_;
  std::uint64_t batch_ = 0;
};

/// How much of the current batch is one sender's.
class BatchShare {
 public:
  std::size_t used(const Outbox& outbox) const { return outbox.batch() == batch_ ? used_ : 0; }

  void add(const Outbox& outbox, std::size_t bytes) {
    used_ = used(outbox) + bytes;
    batch_ = outbox.batch();
  }

 private:
  std::uint64_t batch_ = 0;
  std::size_t used_ = 0;
};

}  // namespace tavrin::link
