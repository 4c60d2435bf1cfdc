#pragma once

#include <memory>
#include <string>

#include "async/tcp.h"
#include "sandbox/remote/session.h"

namespace tavrin::share {

/// Carries one client to smbd in the container, until both directions have ended. Never fails.
Task<> bridge_smb_connection(async::TcpStream client,
                             std::shared_ptr<sandbox::RemoteSession> session,
                             std::string container_id);

}  // namespace tavrin::share
