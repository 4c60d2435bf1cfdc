#pragma once

// The two handshakes. Failures are `StubError`s; after one, or a cancel, no process or file stays.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "link/transport/link_handle.h"
#include "link/transport/ssh_command.h"

namespace tavrin::link {

struct HelloOptions {
  std::string client_name;
  std::string client_version;
  std::string client_label;
  std::vector<std::string> features;
};

/// The link to the bouncer or the gateway.
class LinkSession : public LinkHandle {
 public:
  LinkSession(std::unique_ptr<Carrier> carrier, proto::ServerHello hello);

  const proto::ServerHello server_hello;
};

/// A link to one container, through a gateway's data bridge.
using DataSession = LinkHandle;

/// A `bearer` travels in the hello. A host that stays mute is waited for without limit.
Task<std::shared_ptr<LinkSession>> connect_link(HelloOptions options, SshTarget target,
                                                CarrierConfig config,
                                                std::optional<Secret> bearer = std::nullopt);

/// Asks the gateway for a route to a container.
Task<DataRoute> request_data_access(const LinkHandle& link, std::string workspace_id,
                                    std::string container_id);

/// `options`, `target` and `config` are those of the link that granted the route.
Task<std::shared_ptr<DataSession>> open_data_bridge(DataRoute route, HelloOptions options,
                                                    SshTarget target, CarrierConfig config);

}  // namespace tavrin::link
