#include "bridge/ssh_proxy/server.h"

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

/// Connections that have yet to log in, as sshd bounds them: well above what tools open at once,
/// and far below what the process may hold.
constexpr std::size_t max_strangers = 100;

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

/// Counts a connection among those that have yet to log in, until it has or has ended.
class ProxyServer::Stranger {
 public:
  explicit Stranger(std::shared_ptr<std::size_t> count) : count_(std::move(count)) { ++*count_; }
  Stranger(const Stranger&) = delete;
  ~Stranger() { leave(); }

  void leave() {
    if (count_) --*std::exchange(count_, nullptr);
  }

 private:
  std::shared_ptr<std::size_t> count_;
};

Task<> ProxyServer::run(async::TcpListener& listener, ProxyBackend& backend) const {
  // Its tasks that are still waiting for a login count down as the group cancels them.
  const auto strangers = std::make_shared<std::size_t>(0);
  async::TaskGroup connections;
  listener.wait_out_failures([](const IoError& error) {
    platform::err_line("[ssh-proxy] accept failed: {}; trying again", error);
  });
  bool refusing = false;
  while (true) {
    async::Socket socket = co_await next_client(listener);
    if (*strangers >= max_strangers) {
      // Closed at once, so that the crowd's clients fail fast instead of holding descriptors.
      if (!std::exchange(refusing, true)) {
        platform::err_line("[ssh-proxy] {} connections are waiting to log in; refusing more",
                           *strangers);
      }
      continue;
    }
    refusing = false;
    connections.spawn(serve(std::move(socket), backend, std::make_unique<Stranger>(strangers)));
  }
}

Task<> ProxyServer::serve(async::Socket socket, ProxyBackend& backend,
                          std::unique_ptr<Stranger> stranger) const {
  try {
    Connection connection(keys_->bind.get(), std::move(socket), keys_->client_key.get(), backend,
                          [&stranger] { stranger->leave(); });
    co_await connection.run();
  } catch (const Error& error) {
    platform::err_line("[ssh-proxy] session error: {}", error);
  }
}

}  // namespace tavrin::bridge
