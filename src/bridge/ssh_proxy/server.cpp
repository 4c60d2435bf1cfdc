#include "bridge/ssh_proxy/server.h"

#include "base/encoding.h"
#include "base/scope.h"
#include "bridge/ssh_proxy/connection.h"
#include "platform/console.h"

namespace tavrin::bridge {
namespace {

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

}  // namespace

struct ProxyServer::Keys {
  SshBind bind;
  SshKey client_key;
};

ProxyServer::ProxyServer(const Secret& host_key, const openssh::PublicKey& client_key)
    : keys_(std::make_unique<Keys>(Keys{bind_with(host_key), import(client_key)})) {}

ProxyServer::ProxyServer(ProxyServer&&) noexcept = default;
ProxyServer::~ProxyServer() = default;

Task<> ProxyServer::run(async::TcpListener& listener, ProxyBackend& backend) const {
  async::TaskGroup connections;
  while (true) connections.spawn(serve(co_await listener.accept_socket(), backend));
}

Task<> ProxyServer::serve(async::Socket socket, ProxyBackend& backend) const {
  try {
    Connection connection(keys_->bind.get(), std::move(socket), keys_->client_key.get(), backend);
    co_await connection.run();
  } catch (const Error& error) {
    platform::err_line("[ssh-proxy] session error: {}", error);
  }
}

}  // namespace tavrin::bridge
