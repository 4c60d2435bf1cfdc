#pragma once

#include <memory>

#include "async/tcp.h"
#include "base/secret.h"
#include "bridge/ssh_proxy/backend.h"
#include "bridge/ssh_proxy/login_gate.h"
#include "openssh/public_key.h"

namespace tavrin::bridge {

/// An SSH server that admits one key, and runs everything in the backend's container.
class ProxyServer {
 public:
  /// `host_key` is the text of a private key's file. Throws an `Error`.
  ProxyServer(const Secret& host_key, const openssh::PublicKey& client_key);
  ProxyServer(ProxyServer&&) noexcept;
  ~ProxyServer();

  /// For good: a failure to accept, a connection's failure and a crowd that is refused are lines
  /// on stderr.
  Task<> run(async::TcpListener& listener, ProxyBackend& backend) const;

 private:
  struct Keys;
  struct Crowd;

  Task<> serve(async::Socket socket, ProxyBackend& backend, Crowd& crowd, LoginGate::Id id) const;

  std::unique_ptr<Keys> keys_;
};

}  // namespace tavrin::bridge
