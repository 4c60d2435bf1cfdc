#pragma once

#include <cstdint>
#include <string>

#include "link/transport/pipe.h"

namespace tavrin::bridge {

/// The container, as the SSH server sees it. Failures are `StubError`s.
class ProxyBackend {
 public:
  virtual ~ProxyBackend() = default;

  /// The backend fills in the container and the user.
  virtual Task<link::ExecPipe> open_exec(link::ExecRequest request) = 0;
  /// Leaves the link's last streams to commands, and reports itself when it has to refuse for
  /// that reason.
  virtual Task<link::ExecPipe> open_tcp(std::string host, std::uint16_t port) = 0;
};

}  // namespace tavrin::bridge
