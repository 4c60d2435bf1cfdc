#pragma once

#include <functional>
#include <list>

#include "async/spawn.h"
#include "bridge/ssh_proxy/backend.h"
#include "bridge/ssh_proxy/channel.h"

namespace tavrin::bridge {

/// One SSH client, from its key exchange to the end of its last channel.
class Connection {
 public:
  /// `on_login` is called once the client has logged in.
  Connection(ssh_bind bind, async::Socket socket, ssh_key client_key, ProxyBackend& backend,
             std::function<void()> on_login)
      : transport_(bind, std::move(socket)),
        client_key_(client_key),
        backend_(backend),
        on_login_(std::move(on_login)) {}

  /// Throws an `Error` unless the client leaves in order, also if it has not logged in within the
  /// grace time.
  Task<> run();

 private:
  struct Served {
    Served(Transport& transport, ssh_channel opened) : handle(opened), channel(transport, opened) {}

    ssh_channel handle;  ///< Null once it has been released.
    Channel channel;
    async::TaskHandle service;
  };

  Task<> converse();
  Task<> login_in_time() const;
  Task<> authenticate(SshMessage attempt);
  void dispatch(SshMessage message);
  void open_channel(ssh_message request);
  Served& accept_channel(ssh_message request);
  void reap_channels();

  Transport transport_;
  ssh_key client_key_;
  ProxyBackend& backend_;
  std::function<void()> on_login_;
  async::Event admitted_;
  bool first_attempt_ = true;
  int refusals_ = 0;
  std::list<Served> channels_;
};

}  // namespace tavrin::bridge
