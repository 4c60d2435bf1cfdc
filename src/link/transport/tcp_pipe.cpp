#include "link/transport/pipe.h"

namespace tavrin::link {
namespace {

/// Offers the cancel of an operation when it is released.
class Canceller {
 public:
  Canceller(CommandSender commands, std::uint64_t operation_id)
      : commands_(std::move(commands)), operation_id_(operation_id) {}
  Canceller(const Canceller&) = delete;
  ~Canceller() { commands_.post({proto::OperationCancel{operation_id_}}); }

 private:
  CommandSender commands_;
  std::uint64_t operation_id_;
};

/// What both halves share.
struct Socket {
  std::shared_ptr<Stream> stream;
  std::unique_ptr<Canceller> canceller;
};

class TcpipWriter final : public async::ByteWriter {
 public:
  TcpipWriter(std::shared_ptr<Socket> socket, std::unique_ptr<Canceller> canceller)
      : socket_(std::move(socket)), canceller_(std::move(canceller)) {}

  Task<> write(std::string_view bytes) override { return socket_->stream->write(bytes); }

  Task<> shutdown() override {
    // A client that half-closes still waits for its answer.
    if (canceller_) socket_->canceller = std::move(canceller_);
    co_await socket_->stream->shutdown();
  }

 private:
  std::shared_ptr<Socket> socket_;
  std::unique_ptr<Canceller> canceller_;
};

class TcpipReader final : public async::ByteReader {
 public:
  explicit TcpipReader(std::shared_ptr<Socket> socket) : socket_(std::move(socket)) {}

  Task<std::size_t> read_some(std::span<char> buffer) override {
    return socket_->stream->read_some(buffer);
  }

 private:
  std::shared_ptr<Socket> socket_;
};

class TcpipDone final : public ExitWait {
 public:
  explicit TcpipDone(OperationHandle operation) : operation_(std::move(operation)) {}

  Task<int> wait() override {
    const Terminal terminal = co_await operation_.wait_terminal();
    if (!terminal) throw StubError::status(terminal.error());
    co_return 0;
  }

 private:
  OperationHandle operation_;
};

}  // namespace

Task<ExecPipe> open_tcpip(const LinkHandle& link, std::string workspace_id, std::string host,
                          std::uint32_t port) {
  const auto socket = std::make_shared<Socket>();
  socket->stream = co_await link.open_bound_stream(StreamUse::Tcp);
  OperationHandle operation =
      co_await link.run_operation(proto::TcpipParams{.workspace_id = std::move(workspace_id),
                                                     .host = std::move(host),
                                                     .port = port,
                                                     .stream = socket->stream->id()},
                                  ProgressUse::Dropped, {socket->stream});
  auto canceller = std::make_unique<Canceller>(link.commands(), operation.id());
  co_return ExecPipe{.input = std::make_unique<TcpipWriter>(socket, std::move(canceller)),
                     .output = std::make_unique<TcpipReader>(socket),
                     .exit = std::make_unique<TcpipDone>(std::move(operation))};
}

}  // namespace tavrin::link
