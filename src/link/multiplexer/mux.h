#pragma once

#include <memory>

#include "async/spawn.h"
#include "async/stream.h"
#include "link/multiplexer/connection.h"
#include "link/multiplexer/stream.h"

namespace tavrin::link {

/// The two-way byte stream under a multiplexer. Releasing it hangs up.
class Carrier {
 public:
  virtual ~Carrier() = default;
  virtual async::ByteReader& reader() = 0;
  virtual async::ByteWriter& writer() = 0;
};

/// A running multiplexer. It owns the carrier, and releases it as soon as the connection has ended.
class MuxHandle {
 public:
  MuxHandle(std::unique_ptr<Carrier> carrier, Mode mode);
  MuxHandle(const MuxHandle&) = delete;

  /// Closes every stream at once. The queued frames and a GoAway are still written, and the
  /// runtime waits for that, but only briefly for a peer that has stalled.
  ~MuxHandle();

  /// Throws an `IoError`. At the limit of streams only this call fails. Null where the stream
  /// would leave fewer than `leave_free` of the limit's streams to others.
  std::shared_ptr<Stream> open_stream(std::size_t leave_free = 0);

  /// The next stream that the peer opens; null once the connection has ended.
  Task<std::shared_ptr<Stream>> accept_stream();

  /// Gives the peer up for lost: closes every stream and releases the carrier, sending nothing.
  void abort();

 private:
  std::shared_ptr<Connection> connection_;
  async::TaskHandle driver_;
};

}  // namespace tavrin::link
