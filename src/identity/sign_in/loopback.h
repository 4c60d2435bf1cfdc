#pragma once

#include <string>

#include "async/tcp.h"
#include "base/time.h"
#include "identity/sign_in/callback.h"

// Where the browser comes back from the provider (RFC 8252). Failures are `IdentityError`s.
namespace tavrin::identity {

/// On 127.0.0.1, at a port that the system chooses.
async::TcpListener bind_loopback_listener();

std::string redirect_uri_for(const async::TcpListener& listener);

/// Serves connections side by side until one brings the redirect; one that stalls or fails affects
/// no other. The state is the caller's to compare. However it ends, the port is closed.
Task<AuthorizationResponse> await_callback(async::TcpListener listener, Duration time_limit);

}  // namespace tavrin::identity
