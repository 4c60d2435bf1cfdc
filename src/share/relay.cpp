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
    // An SMB client reconnects by itself, and a link that has gone took the stream with it.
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
  link::ExecPipe smbd;
  try {
    smbd = co_await session->open_container_tcp(std::move(container_id), "127.0.0.1", smbd_port);
  } catch (const sandbox::RemoteError& error) {
    const std::string peer = std::exchange(client, {}).peer;
    session.reset();
    platform::err_line("[share] connection from {} failed: {}", peer, error);
    co_return;
  }
  co_await async::join(forward(*client.reader, *smbd.input), forward(*smbd.output, *client.writer));

  // Releasing the stream cancels its operation unless the host has ended it already. The session
  // is held until the host has, so that the last client of a replaced session does not cut the
  // link first.
  client = {};
  smbd.input.reset();
  smbd.output.reset();
  co_await ignoring_failure(smbd.exit->wait());
}

}  // namespace tavrin::share
