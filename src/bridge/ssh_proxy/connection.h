#pragma once

#include <list>

#include "async/spawn.h"
#include "bridge/ssh_proxy/backend.h"
#include "bridge/ssh_proxy/channel.h"

namespace tavrin::bridge {

/// One SSH client, from its key exchange to the end of its last channel.
class Connection {
 public:
  /// The connection leaves its place at the gate once the client has logged in.
  Connection(ssh_bind bind, async::Socket socket, ssh_key client_key, ProxyBackend& backend,
             LoginGate::Place place)
      : transport_(bind, std::move(socket), place),
        client_key_(client_key),
        backend_(backend),
        place_(place) {}

  /// Throws an `Error` unless the client leaves in order, also if the gate closes it for being
  /// slow.
  Task<> run();

 private:
  struct Served {
    Served(Transport& transport, ssh_channel opened) : handle(opened), channel(transport, opened) {}

    ssh_channel handle;  ///< Null once it has been released.
    Channel channel;
    async::TaskHandle service;
  };

  Task<> converse();
  Task<> in_time() const;
  Task<> authenticate(SshMessage attempt);
  void dispatch(SshMessage message);
  void open_channel(ssh_message request);
  Served& accept_channel(ssh_message request);
  void reap_channels();

  Transport transport_;
  ssh_key client_key_;
  ProxyBackend& backend_;
  LoginGate::Place place_;
  bool admitted_ = false;
  bool first_attempt_ = true;
  int refusals_ = 0;
  std::list<Served> channels_;
};

}  // namespace tavrin::bridge
