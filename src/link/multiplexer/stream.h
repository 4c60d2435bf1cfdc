#pragma once

#include <memory>

#include "async/stream.h"
#include "link/multiplexer/frame.h"

namespace tavrin::link {

class Connection;
class StreamCore;

/// One stream of a multiplexer. A reader and a writer may share it; releasing the last share resets
/// it unless it was shut down. It does not keep the link alive.
class Stream final : public async::ByteReader, public async::ByteWriter {
 public:
  Stream(std::shared_ptr<Connection> connection, std::shared_ptr<StreamCore> core)
      : connection_(std::move(connection)), core_(std::move(core)) {}
  Stream(const Stream&) = delete;
  ~Stream() override;

  StreamId id() const;

  /// A reset and the loss of the connection read as the end too, after the bytes that had come.
  Task<std::size_t> read_some(std::span<char> buffer) override;

  /// Returns once the bytes are queued for the carrier.
  Task<> write(std::string_view bytes) override;
  Task<> shutdown() override;

  /// Makes releasing it before the peer's end a reset even after a shutdown.
  void reset_if_released_early();

  /// Whether it was the loss of the connection that ended the input, and not the peer.
  bool lost() const;

 private:
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<StreamCore> core_;
};

}  // namespace tavrin::link
