#pragma once

#include <functional>
#include <memory>
#include <string>

#include "async/event.h"
#include "async/tcp.h"
#include "sandbox/remote/session.h"

namespace tavrin::share {

/// What the share hears of a carried client.
struct ClientEvents {
  /// Bytes came from either side.
  std::function<void()> moved;
  /// smbd has signed the client in (true), or it has no session left that counts (false).
  std::function<void(bool signed_in)> sign_in_changed;
};

struct SmbClient {
  async::TcpStream connection;
  /// What the share has read of it already, for smbd first.
  std::string early;
};

/// Carries one client to smbd in the container, until both directions have ended. Never fails.
/// Sets `unreachable` if smbd did not take the connection.
Task<> bridge_smb_connection(SmbClient client, std::shared_ptr<sandbox::RemoteSession> session,
                             std::string container_id, std::shared_ptr<async::Event> unreachable,
                             ClientEvents events);

}  // namespace tavrin::share
