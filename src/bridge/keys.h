#pragma once

#include <cstdint>
#include <string>

#include "async/task.h"
#include "base/path.h"
#include "base/secret.h"
#include "identity/profile/paths.h"
#include "openssh/known_hosts.h"

// The bridge's own two key pairs. Failures are `IoError`s for a file, and `Error`s for a key.
namespace tavrin::bridge {

struct ProxyKeys {
  Secret host_key;
  std::string host_public_line;
  openssh::PublicKey client_key;
};

/// Makes a pair anew unless both of its files exist. A damaged one is not replaced.
Task<ProxyKeys> load_or_generate_proxy_keys(const identity::ConfigPaths& paths);

/// Writes the user's file only if it has to change.
Task<openssh::PinOutcome> pin_bridge_host_key(Path known_hosts, std::string host_public_line,
                                              std::uint16_t port);

}  // namespace tavrin::bridge
