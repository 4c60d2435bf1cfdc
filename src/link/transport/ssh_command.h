#pragma once

// The command lines of the ssh processes that carry links. Failures are `StubError`s.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/time.h"
#include "link/transport/data_route.h"
#include "platform/files.h"
#include "platform/process.h"

namespace tavrin::link {

struct SshTarget {
  /// A host name or an alias of the ssh-config.
  std::string host;
  std::optional<std::string> user;
  std::optional<Path> identity_file;
  std::optional<std::uint16_t> port;
};

/// A key is a bare public key or a whole line of known_hosts.
struct GatewayHop {
  std::string gateway_endpoint;
  std::string gateway_host_key;
  std::string target_host_key_or_ca;
  std::string route_id;
};

struct CarrierConfig {
  std::vector<std::pair<std::string, std::string>> extra_options;
  /// Where per-run known_hosts files go; else the system's temporary directory.
  std::optional<Path> cache_dir;
  Path ssh_program = "ssh";
  std::optional<GatewayHop> gateway_hop;
  std::optional<Duration> connect_timeout;
  bool forward_agent = false;
};

struct CarrierCommand {
  platform::Command command;
  /// Must last as long as the process.
  std::optional<platform::TempFile> known_hosts;
};

CarrierCommand link_carrier_command(const SshTarget& target, const CarrierConfig& config);

/// Trusts only the gateway key of the route. Refuses an endpoint that could pass for an option.
CarrierCommand data_bridge_carrier_command(const DataRoute& route, const SshTarget& target,
                                           const CarrierConfig& config);

}  // namespace tavrin::link
