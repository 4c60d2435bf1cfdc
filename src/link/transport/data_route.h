#pragma once

#include <string>

#include "link/proto/messages.h"

namespace tavrin::link {

/// How to reach a container, as a gateway has granted it.
struct DataRoute {
  enum class Mode { TransparentSshTunnel, GatewayBridge };

  Mode mode;
  proto::DataPlaneAccess access;
};

/// Throws a `StubError` for a mode that we do not know.
DataRoute data_route_from_access(proto::DataPlaneAccess access);

}  // namespace tavrin::link
