#include "bridge/ssh_proxy/server.h"

#include <list>

#include "async/event.h"
#include "async/race.h"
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

/// The connections that have yet to log in, oldest first. Each may be told to close.
using Strangers = std::list<std::shared_ptr<async::Event>>;

/// Holds a connection's place among those that have yet to log in, until it has or has ended.
class ProxyServer::Stranger {
 public:
  explicit Stranger(std::shared_ptr<Strangers> strangers)
      : strangers_(std::move(strangers)),
        place_(strangers_->insert(strangers_->end(), std::make_shared<async::Event>())),
        closing_(*place_) {}
  Stranger(const Stranger&) = delete;
  ~Stranger() { leave(); }

  /// Set when a newer one takes its place.
  const async::Event& closing() const { return *closing_; }

  void leave() {
    if (!std::exchange(left_, true) && !closing_->is_set()) strangers_->erase(place_);
  }

 private:
  std::shared_ptr<Strangers> strangers_;
  Strangers::iterator place_;
  std::shared_ptr<async::Event> closing_;
  bool left_ = false;
};

Task<> ProxyServer::run(async::TcpListener& listener, ProxyBackend& backend) const {
  // Its tasks that are still waiting for a login leave their places as the group cancels them.
  const auto strangers = std::make_shared<Strangers>();
  async::TaskGroup connections;
  listener.wait_out_failures([](const IoError& error) {
    platform::err_line("[ssh-proxy] accept failed: {}; trying again", error);
  });
  bool closing = false;
  while (true) {
    async::Socket socket = co_await next_client(listener);
    if (strangers->size() >= max_strangers) {
      // An honest client logs in at once, so the one that has waited longest is the likeliest to
      // be holding a place: it goes, and a crowd that holds its connections open keeps nobody out.
      if (!std::exchange(closing, true)) {
        platform::err_line(
            "[ssh-proxy] {} connections are waiting to log in; closing the oldest to make room",
            strangers->size());
      }
      strangers->front()->set();
      strangers->pop_front();
    } else {
      closing = false;
    }
    connections.spawn(serve(std::move(socket), backend, std::make_unique<Stranger>(strangers)));
  }
}

Task<> ProxyServer::serve(async::Socket socket, ProxyBackend& backend,
                          std::unique_ptr<Stranger> stranger) const {
  try {
    Connection connection(keys_->bind.get(), std::move(socket), keys_->client_key.get(), backend,
                          [&stranger] { stranger->leave(); });
    co_await async::race(connection.run(), stranger->closing().wait());
  } catch (const Error& error) {
    platform::err_line("[ssh-proxy] session error: {}", error);
  }
}

}  // namespace tavrin::bridge
