#include "share/relay.h"

#include "async/race.h"
#include "platform/console.h"
#include "share/signed_in.h"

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

/// A source that tells of each read that brings bytes.
class Watched : public async::ByteReader {
 public:
  Watched(async::ByteReader& source, const std::function<void(std::span<const char>)>& seen)
      : source_(source), seen_(seen) {}

  Task<std::size_t> read_some(std::span<char> buffer) override {
    const std::size_t size = co_await source_.read_some(buffer);
    if (size > 0) seen_(buffer.first(size));
    co_return size;
  }

 private:
  async::ByteReader& source_;
  const std::function<void(std::span<const char>)>& seen_;
};

/// How many bytes got through.
Task<std::uint64_t> forward(async::ByteReader& source, async::ByteWriter& destination,
                            std::function<void(std::span<const char>)> seen,
                            std::string early = {}) {
  std::uint64_t copied = 0;
  try {
    if (!early.empty()) {
      co_await destination.write(early);
      seen(early);
      copied = early.size();
    }
    Watched watched(source, seen);
    copied += co_await async::copy(watched, destination);
  } catch (const Error&) {
    // As below.
  }
  co_await ignoring_failure(destination.shutdown());
  co_return copied;
}

}  // namespace

Task<> bridge_smb_connection(SmbClient client, std::shared_ptr<sandbox::RemoteSession> session,
                             std::string container_id, std::shared_ptr<async::Event> unreachable,
                             ClientEvents events) {
  link::ExecPipe smbd;
  try {
    smbd = co_await session->open_container_tcp(std::move(container_id), "127.0.0.1", smbd_port);
  } catch (const sandbox::RemoteError& error) {
    const std::string peer = std::exchange(client.connection, {}).peer;
    session.reset();
    platform::err_line("[share] connection from {} failed: {}", peer, error);
    co_return;
  }
  SignInWatch sign_in;
  const auto answer = [&](std::span<const char> bytes) {
    events.moved();
    const bool was = sign_in.signed_in();
    if (sign_in.see(bytes) != was) events.sign_in_changed(!was);
  };
  const auto [sent, answered] =
      co_await async::join(forward(
                               *client.connection.reader, *smbd.input,
                               [&](auto) { events.moved(); }, std::move(client.early)),
                           forward(*smbd.output, *client.connection.writer, answer));

  // Releasing the stream cancels its operation unless the host has ended it already. The session
  // is held until the host has, so that the last client of a replaced session does not cut the
  // link first.
  client.connection = {};
  smbd.input.reset();
  smbd.output.reset();
  try {
    co_await smbd.exit->wait();
  } catch (const link::StubError& error) {
    // A stream that the host ended with a failure before smbd said a word never reached it.
    if (answered == 0 && error.code() != "cancelled" && error.code() != link::transport_lost_code) {
      unreachable->set();
    }
  }
}

}  // namespace tavrin::share
