#pragma once

#include <memory>

#include "async/tcp.h"
#include "base/secret.h"
#include "bridge/ssh_proxy/backend.h"
#include "openssh/public_key.h"

namespace tavrin::bridge {

/// An SSH server that admits one key, and runs everything in the backend's container.
class ProxyServer {
 public:
  /// `host_key` is the text of a private key's file. Throws an `Error`.
  ProxyServer(const Secret& host_key, const openssh::PublicKey& client_key);
  ProxyServer(ProxyServer&&) noexcept;
  ~ProxyServer();

  /// Until accepting fails with an `IoError`. A connection's failure is a line on stderr.
  Task<> run(async::TcpListener& listener, ProxyBackend& backend) const;

 private:
  struct Keys;

  Task<> serve(async::Socket socket, ProxyBackend& backend) const;

  std::unique_ptr<Keys> keys_;
};

}  // namespace tavrin::bridge
