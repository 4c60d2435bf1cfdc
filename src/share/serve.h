#pragma once

#include <cstdint>

#include "share/smbd/bring_up.h"

namespace tavrin::share {

struct Listening {
  std::uint16_t port;
  /// Whether to print the PowerShell line that maps the drive. It holds the password.
  bool mapping_hint;
};

/// Serves the share on 127.0.0.1, where it stays bound across the loss of the link or of smbd.
/// Reports on stderr, and ends only with a `ShareError`.
Task<> serve_share(ShareParams params, std::shared_ptr<sandbox::RemoteSession> session,
                   Listening listening);

}  // namespace tavrin::share
