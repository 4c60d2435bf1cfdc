#include "bridge/bridge.h"

#include "async/race.h"
#include "bridge/keys.h"
#include "bridge/relink.h"
#include "bridge/self_test.h"
#include "bridge/ssh_proxy/server.h"
#include "config/ssh_config.h"
#include "logging/log.h"
#include "platform/console.h"
#include "platform/port_owner.h"
#include "sandbox/remote/probes.h"
#include "sandbox/select/workspace.h"

namespace tavrin::bridge {
namespace {

using logging::emit_info_record;
using platform::err_line;

struct KeyedServer {
  ProxyServer server;
  std::string host_public_line;
};

Task<KeyedServer> load_server(const identity::ConfigPaths& paths) {
  err_line("[bridge] generating/loading bridge keypairs...");
  try {
    const ProxyKeys keys = co_await load_or_generate_proxy_keys(paths);
    ProxyServer server(keys.host_key, keys.client_key);
    co_return KeyedServer{std::move(server), keys.host_public_line};
  } catch (const IoError& error) {
    throw Error(fmt::format("could not load bridge keys: io error: {}", error));
  } catch (const Error& error) {
    throw Error(fmt::format("could not load bridge keys: ssh key error: {}", error));
  }
}

Error port_in_use(std::uint16_t port) {
  return Error(fmt::format(
      "127.0.0.1:{0} is already in use, so this bridge did not start. Most often that is a bridge "
      "from an earlier session that outlived the process which started it and still holds the "
      "port. Find its PID with `Get-NetTCPConnection -LocalPort {0} -State Listen` (Windows, in "
      "PowerShell) or `lsof -nP -iTCP:{0} -sTCP:LISTEN` (macOS), stop every Vorandel Connector "
      "process, and start again. This start changed nothing in your known_hosts file, so it has "
      "not invalidated a pin that was already there.",
      port));
}

Error port_of_other_session(std::uint16_t port) {
  return Error(fmt::format(
      "127.0.0.1:{0} is already in use, so this bridge did not start. It is held by another "
      "user's session on this PC, whose own Vorandel Connector serves it; every account on the "
      "machine shares the loopback ports. Start this bridge with `tavrin bridge --port <other>` "
      "and connect with `ssh -p <other> tavrin-59`: the managed ssh-config, written again at "
      "every `tavrin login` and `tavrin up`, keeps {1}. This start changed nothing in your "
      "known_hosts file.",
      port, config::default_bridge_port));
}

Error port_denied(std::uint16_t port) {
  return Error(fmt::format(
      "binding 127.0.0.1:{0} was denied, so this bridge did not start. On Windows that usually "
      "means the port falls inside a range another component has reserved — Hyper-V, WinNAT, "
      "Docker Desktop and WSL2 all reserve blocks, and `netsh int ipv4 show excludedportrange "
      "protocol=tcp` lists them — rather than that anything is serving it; a firewall or "
      "endpoint-protection rule can deny a bind the same way. `tavrin bridge --port <other>` moves "
      "off the range; connect then with `ssh -p <other> tavrin-59`, since the managed ssh-config, "
      "written again at every `tavrin login` and `tavrin up`, keeps {1}. This start changed "
      "nothing in your known_hosts file.",
      port, config::default_bridge_port));
}

Error port_still_lingering(std::uint16_t port) {
  return Error(fmt::format(
      "127.0.0.1:{} is still held by connections that an earlier run closed, so this bridge did "
      "not start; nothing listens there. Windows lets such connections go after the time that "
      "TcpTimedWaitDelay sets, two minutes unless it was changed; start again then. This start "
      "changed nothing in your known_hosts file.",
      port));
}

Task<async::TcpListener> listen_on(std::uint16_t port) {
  try {
    co_return co_await async::TcpListener::bind_when_free(port, [port] {
      err_line(
          "[bridge] 127.0.0.1:{} is held by connections that an earlier run closed, which Windows "
          "keeps for two minutes; waiting for it to let them go",
          port);
    });
  } catch (const IoError& error) {
    const bool in_use = error.kind() == IoErrorKind::AddressInUse;
    if (!in_use && error.kind() != IoErrorKind::PermissionDenied) {
      throw Error(fmt::format("could not bind 127.0.0.1:{}: {}", port, error));
    }
    emit_info_record(bridge_log_target, "bridge_port_unavailable",
                     {{"port", port}, {"kind", in_use ? "AddrInUse" : "PermissionDenied"}});
    if (!in_use) throw port_denied(port);
    const auto listener = platform::find_port_listener(port);
    if (!listener) throw port_still_lingering(port);
    throw listener->in_other_session ? port_of_other_session(port) : port_in_use(port);
  }
}

Task<> pin(Path known_hosts, std::string host_public_line, std::uint16_t port) {
  try {
    const auto outcome = co_await pin_bridge_host_key(known_hosts, host_public_line, port);
    if (outcome == openssh::PinOutcome::Added) {
      err_line("[bridge] added bridge host key to {}", known_hosts);
    } else if (outcome == openssh::PinOutcome::Refreshed) {
      err_line("[bridge] refreshed bridge host key in {} (stale entry replaced)", known_hosts);
    }
  } catch (const IoError& error) {
    throw Error(fmt::format("could not update {}: io error: {}", known_hosts, error));
  }
}

/// Gives the reason why it has stopped.
Task<std::string> run_server(const ProxyServer& server, async::TcpListener& listener,
                             std::shared_ptr<sandbox::RemoteSession> session, ExecTarget target) {
  try {
    CurrentSession first{.bouncer_session = std::move(session)};
    first.link = co_await first.bouncer_session->link_to(target.container_id);
    RelinkState backend(std::move(target), std::move(first));
    co_await async::race(server.run(listener, backend), backend.abandoned());
    co_return "bouncer link dropped; the bridge can no longer reach the container — restart it "
        "(`tavrin bridge`)";
  } catch (const sandbox::RemoteError& error) {
    co_return fmt::format("io error: bridge transport: {}", error);
  } catch (const IoError& error) {
    co_return fmt::format("io error: {}", error);
  }
}

}  // namespace

Task<> serve_bridge(sandbox::BouncerSession opened, std::optional<std::string> user,
                    std::uint16_t port) {
  const auto container =
      co_await require_running_workspace(*opened.session, opened.paths.config_dir);
  if (!user) user = (co_await container_login_user(*opened.session, container.id)).name;
  err_line("[bridge] container user: {}", *user);

  const KeyedServer keyed = co_await load_server(opened.paths);
  async::TcpListener listener = co_await listen_on(port);
  co_await pin(opened.paths.user_known_hosts, keyed.host_public_line, port);
  const std::vector<std::string> destination = ssh_destination(port);
  err_line(
      "[bridge] listening on 127.0.0.1:{} → bouncer exec into container {} ({}). Connect via `ssh "
      "{}`. Ctrl+C to stop.",
      port, container.id, container.name, fmt::join(destination, " "));
  emit_info_record(bridge_log_target, "bridge_listening",
                   {{"port", port}, {"container", container.id}});

  const auto self_test = async::spawn(bridge_self_test(destination));
  const ExecTarget target{.container_id = container.id, .user = *user};
  const std::string reason =
      co_await run_server(keyed.server, listener, std::move(opened.session), target);
  emit_info_record(bridge_log_target, "bridge_closed",
                   {{"port", port}, {"container", container.id}, {"reason", reason}});
  throw Error(fmt::format("bridge stopped: {}", reason));
}

}  // namespace tavrin::bridge
