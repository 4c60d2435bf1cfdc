#pragma once

#include <functional>
#include <memory>
#include <string>

#include "async/event.h"
#include "async/tcp.h"
#include "sandbox/remote/session.h"

namespace tavrin::share {

/// Carries one client to smbd in the container, until both directions have ended. Never fails.
/// Sets `unreachable` if smbd did not take the connection. Calls `moved` whenever bytes came from
/// either side.
Task<> bridge_smb_connection(async::TcpStream client,
                             std::shared_ptr<sandbox::RemoteSession> session,
                             std::string container_id, std::shared_ptr<async::Event> unreachable,
                             std::function<void()> moved);

}  // namespace tavrin::share
