#include "share/relay.h"

#include "async/race.h"
#include "platform/console.h"

namespace tavrin::share {
namespace {

constexpr std::uint16_t smbd_port = 445;

Task<> ignoring_failure(auto step) {
  try {
    co_await step;
  } catch (const Error&) {
    // An SMB client reconnects by itself.
  }
}

Task<> forward(async::ByteReader& source, async::ByteWriter& destination) {
  co_await ignoring_failure(async::copy(source, destination));
  co_await ignoring_failure(destination.shutdown());
}

}  // namespace

Task<> bridge_smb_connection(async::TcpStream client,
                             std::shared_ptr<sandbox::RemoteSession> session,
                             std::string container_id) {
  try {
    const link::ExecPipe smbd =
        co_await session->open_container_tcp(std::move(container_id), "127.0.0.1", smbd_port);
    co_await async::join(forward(*client.reader, *smbd.input),
                         forward(*smbd.output, *client.writer));
    // Releasing the stream before the host has ended the operation would cancel it.
    co_await ignoring_failure(smbd.exit->wait());
  } catch (const sandbox::RemoteError& error) {
    platform::err_line("[share] connection from {} failed: {}", client.peer, error);
  }
}

}  // namespace tavrin::share
