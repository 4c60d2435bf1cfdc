#include "bridge/ssh_proxy/server.h"

#include <map>

#include "async/event.h"
#include "async/race.h"
#include "async/timer.h"
#include "base/encoding.h"
#include "base/scope.h"
#include "bridge/ssh_proxy/connection.h"
#include "platform/console.h"

namespace tavrin::bridge {
namespace {

/// OpenSSH tells only a server whose name begins so that it will read no more of a command's
/// output, which a pipeline such as `ssh tavrin-59 yes | head` needs in order to end.
constexpr auto identification =
    "OpenSSH_compatible libssh_" SSH_STRINGIFY(LIBSSH_VERSION_MAJOR) "." SSH_STRINGIFY(
        LIBSSH_VERSION_MINOR) "." SSH_STRINGIFY(LIBSSH_VERSION_MICRO);

SshBind bind_with(const Secret& host_key) {
  ssh_key key = nullptr;
  std::string text(host_key.expose());
  const ScopeExit forget([&] { wipe(text); });
  if (ssh_init() != SSH_OK ||
      ssh_pki_import_privkey_base64(text.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
    throw Error("the host key cannot be used");
  }
  SshBind bind(ssh_bind_new());
  const bool read_system_config = false;
  ssh_bind_options_set(bind.get(), SSH_BIND_OPTIONS_PROCESS_CONFIG, &read_system_config);
  ssh_bind_options_set(bind.get(), SSH_BIND_OPTIONS_BANNER, identification);
  // The bind takes the key over.
  if (ssh_bind_options_set(bind.get(), SSH_BIND_OPTIONS_IMPORT_KEY, key) != SSH_OK) {
    ssh_key_free(key);
    throw ssh_failure(bind.get());
  }
  return bind;
}

SshKey import(const openssh::PublicKey& public_key) {
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_base64(encode_base64(public_key.blob).c_str(),
                                   ssh_key_type_from_name(public_key.type.c_str()),
                                   &key) != SSH_OK) {
    throw Error("the client key cannot be used");
  }
  return SshKey(key);
}

/// A failure names the address, which the bridge's stop reason then gives.
Task<async::Socket> next_client(async::TcpListener& listener) {
  try {
    co_return co_await listener.accept_socket();
  } catch (const IoError& error) {
    throw IoError(error.kind(), fmt::format("could not accept connections on 127.0.0.1:{}: {}",
                                            listener.port(), error));
  }
}

}  // namespace

struct ProxyServer::Keys {
  SshBind bind;
  SshKey client_key;
};

ProxyServer::ProxyServer(const Secret& host_key, const openssh::PublicKey& client_key)
    : keys_(std::make_unique<Keys>(Keys{bind_with(host_key), import(client_key)})) {}

ProxyServer::ProxyServer(ProxyServer&&) noexcept = default;
ProxyServer::~ProxyServer() = default;

/// The connections that have yet to log in, and how each is told to close.
struct ProxyServer::Crowd {
  LoginGate gate;
  std::map<LoginGate::Id, async::Event> closing;
};

Task<> ProxyServer::run(async::TcpListener& listener, ProxyBackend& backend) const {
  // The connections leave it as the group cancels them.
  Crowd crowd;
  async::TaskGroup connections;
  listener.wait_out_failures([](const IoError& error) {
    platform::err_line("[ssh-proxy] accept failed: {}; trying again", error);
  });
  while (true) {
    async::Socket socket = co_await next_client(listener);
    const LoginGate::Arrival arrival = crowd.gate.arrive(async::now());
    if (arrival.line) platform::err_line("{}", *arrival.line);
    if (arrival.closed) crowd.closing.at(*arrival.closed).set();
    crowd.closing.try_emplace(arrival.id);
    connections.spawn(serve(std::move(socket), backend, crowd, arrival.id));
  }
}

Task<> ProxyServer::serve(async::Socket socket, ProxyBackend& backend, Crowd& crowd,
                          LoginGate::Id id) const {
  const ScopeExit leave([&] {
    crowd.gate.leave(id);
    crowd.closing.erase(id);
  });
  try {
    Connection connection(keys_->bind.get(), std::move(socket), keys_->client_key.get(), backend,
                          {crowd.gate, id});
    co_await async::race(connection.run(), crowd.closing.at(id).wait());
  } catch (const Error& error) {
    platform::err_line("[ssh-proxy] session error: {}", error);
  }
}

}  // namespace tavrin::bridge
