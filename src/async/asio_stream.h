#pragma once

// Pipes and sockets as byte streams. Only async/ includes this.
//
// The system may use an operation's buffer after its task has been cancelled. So each stream has a
// buffer of its own, which the operation keeps alive, and bytes that arrive late wait there.

#include <algorithm>
#include <memory>

#include <boost/asio/buffer.hpp>

#include "async/stream.h"
#include "async/wait_queue.h"
#include "platform/asio.h"
#include "platform/os_error.h"

namespace tavrin::async::detail {

using ErrorCode = boost::system::error_code;

inline void check(const ErrorCode& error) {
  if (error) throw platform::os_error(error.value());
}

/// One Asio operation at a time, which may outlive the task that started it.
struct Operation {
  void finish(const ErrorCode& result) {
    error = result;
    pending = false;
    finished.wake_all();
  }

  bool pending = false;
  ErrorCode error;
  WaitQueue finished;
};

struct Transfer : Operation {
  static constexpr std::size_t capacity = 256 * 1024;

  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(capacity);
  std::string_view remaining;
};

/// Shared by the halves of a pipe or socket, which closes when the last of them is released.
template <typename Stream>
using SharedStream = std::shared_ptr<Stream>;

template <typename Stream>
class AsioReader final : public ByteReader {
 public:
  explicit AsioReader(SharedStream<Stream> stream) : stream_(std::move(stream)) {}

  Task<std::size_t> read_some(std::span<char> buffer) override {
    Transfer& read = *read_;
    while (read.remaining.empty() && !read.error) {
      if (!read.pending) start(std::min(buffer.size(), Transfer::capacity));
      co_await read.finished.wait();
    }
    if (read.remaining.empty() && !platform::is_end_of_stream(read.error)) check(read.error);
    const std::size_t size = read.remaining.copy(buffer.data(), buffer.size());
    read.remaining.remove_prefix(size);
    co_return size;
  }

 private:
  void start(std::size_t limit) {
    read_->pending = true;
    stream_->async_read_some(boost::asio::buffer(read_->buffer.get(), limit),
                             [read = read_](const ErrorCode& error, std::size_t size) {
                               read->remaining = {read->buffer.get(), size};
                               read->finish(error);
                             });
  }

  SharedStream<Stream> stream_;
  std::shared_ptr<Transfer> read_ = std::make_shared<Transfer>();
};

template <typename Stream>
class AsioWriter final : public ByteWriter {
 public:
  explicit AsioWriter(SharedStream<Stream> stream) : stream_(std::move(stream)) {}

  Task<> write(std::string_view bytes) override {
    while (true) {
      while (write_->pending) co_await write_->finished.wait();
      check(write_->error);
      if (!write_->remaining.empty()) {
        start();
      } else if (bytes.empty()) {
        co_return;
      } else {
        const std::size_t size = bytes.copy(write_->buffer.get(), Transfer::capacity);
        write_->remaining = {write_->buffer.get(), size};
        bytes.remove_prefix(size);
      }
    }
  }

  Task<> shutdown() override {
    co_await write({});
    ErrorCode error;
    if constexpr (requires { Stream::shutdown_send; }) {
      stream_->shutdown(Stream::shutdown_send, error);
    } else {
      stream_->close(error);
    }
    check(error);
  }

 private:
  void start() {
    write_->pending = true;
    stream_->async_write_some(
        boost::asio::buffer(write_->remaining.data(), write_->remaining.size()),
        [write = write_](const ErrorCode& error, std::size_t size) {
          write->remaining.remove_prefix(size);
          write->finish(error);
        });
  }

  SharedStream<Stream> stream_;
  std::shared_ptr<Transfer> write_ = std::make_shared<Transfer>();
};

}  // namespace tavrin::async::detail
