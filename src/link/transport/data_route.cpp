#include "link/transport/data_route.h"

#include "base/text.h"
#include "link/error.h"

namespace tavrin::link {

DataRoute data_route_from_access(proto::DataPlaneAccess access) {
  using enum DataRoute::Mode;
  if (access.mode == "gateway_bridge") return {GatewayBridge, std::move(access)};
  if (access.mode == "transparent_ssh_tunnel") return {TransparentSshTunnel, std::move(access)};
  throw StubError::transport("data_access: unknown route mode " + debug_quote(access.mode));
}

}  // namespace tavrin::link
