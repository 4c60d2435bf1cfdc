#include "share/serve.h"

#include <array>
#include <map>

#include "async/race.h"
#include "async/spawn.h"
#include "async/tcp.h"
#include "async/timer.h"
#include "async/wait_queue.h"
#include "base/scope.h"
#include "platform/console.h"
#include "platform/port_owner.h"
#include "share/clients.h"
#include "share/error.h"
#include "share/ready_line.h"
#include "share/rebuild.h"
#include "share/relay.h"

namespace tavrin::share {
namespace {

using platform::err_line;

/// What to do about a port that cannot be had, if there is anything.
std::string_view bind_hint(const IoError& error, std::uint16_t port) {
  if (error.kind() == IoErrorKind::PermissionDenied) {
    return "; the port falls inside a range that another component has reserved, as Hyper-V, WSL "
           "and Docker Desktop do (`netsh int ipv4 show excludedportrange protocol=tcp` lists "
           "them): choose another with --port, and give `tavrin mount` the same --port";
  }
  if (error.kind() != IoErrorKind::AddressInUse) return "";
  const auto listener = platform::find_port_listener(port);
  if (!listener) {
    return "; only connections that an earlier run closed hold it, and Windows lets them go "
           "after the time that TcpTimedWaitDelay sets, two minutes unless it was changed";
  }
  if (listener->in_other_session) {
    return "; another user's session on this PC holds it (choose another with --port, and give "
           "`tavrin mount` the same --port)";
  }
  return "";
}

Task<async::TcpListener> bind_loopback(std::uint16_t port) {
  try {
    co_return co_await async::TcpListener::bind_when_free(port, [port] {
      err_line(
          "[share] 127.0.0.1:{} is held by connections that an earlier run closed, which Windows "
          "keeps for two minutes; waiting for it to let them go",
          port);
    });
  } catch (const IoError& error) {
    throw ShareError(ShareErrorKind::Bind, fmt::format("could not bind 127.0.0.1:{}: {}{}", port,
                                                       error, bind_hint(error, port)));
  }
}

/// The tray reads this line.
void print_share_ready(const SmbdReady& ready, std::uint16_t port) {
  err_line("{}", ready_line(ready.user.name, port));
}

void print_share_mapping_hint(std::uint16_t port, std::string_view user, const Secret& password) {
  err_line(R"(In PowerShell: New-SmbMapping -LocalPath Z: -RemotePath \\127.0.0.1\tavrin-59 )"
           "-TcpPort {} -UserName {} -Password '{}'\n"
           "(Windows 11 24H2 or later: only from there can a drive be mapped to another port.)\n",
           port, user, password.expose());
}

/// Says what was lost. An adopted daemon is seen to end only when it no longer takes a client.
Task<std::string> lost(const SmbdReady& ready, const async::Event& unreachable) {
  if (ready.daemon) {
    const auto loss = co_await async::race(ready.session->link().closed(), ready.daemon->ended());
    if (loss.index() == 1) co_return "the smbd channel ended: " + std::get<1>(loss);
  } else {
    const auto loss = co_await async::race(ready.session->link().closed(), unreachable.wait());
    if (loss.index() == 1) co_return "the adopted smbd no longer takes connections";
  }
  co_await ready.session->link().closed();
  co_return "the bouncer link closed";
}

/// The connections accepted so far. Those that are still to say a word outlast a rebuild, as do
/// those that are carried.
struct Clients {
  void print(const std::optional<std::string>& line) const {
    if (line) err_line("{}", *line);
  }

  /// Ends when a served client has left, or may be closed to make room.
  Task<> place_freed() { co_await freed.wait(); }

  ClientGate gate;
  async::WaitQueue freed;
  /// By the gate's id, until each has been served or closed. Their tasks hand the clients that
  /// are served on to `served`.
  std::map<ClientGate::Id, async::TaskHandle> waiting;
  /// Until each has ended or been closed to make room.
  std::map<ClientGate::Id, async::TaskHandle> served;
};

/// What a client needs to reach smbd: the session of the moment it was accepted.
struct Destination {
  std::shared_ptr<sandbox::RemoteSession> session;
  std::string container_id;
  std::shared_ptr<async::Event> unreachable;
};

/// What the gate hears of a served client, and what it decides of it.
ClientEvents events_for(Clients& clients, ClientGate::Id id) {
  return {.moved = [&clients, id] { clients.gate.moved(id, async::now()); },
          .sign_in_changed =
              [&clients, id](bool signed_in) {
                if (clients.gate.sign_in_changed(id, signed_in)) clients.freed.wake_all();
              }};
}

Task<> relay_served(SmbClient client, Destination to, Clients& clients, ClientGate::Id id) {
  const ScopeExit leave([&clients, id] {
    clients.gate.leave(id);
    clients.freed.wake_all();
  });
  co_await bridge_smb_connection(std::move(client), std::move(to.session),
                                 std::move(to.container_id), std::move(to.unreachable),
                                 events_for(clients, id));
}

/// An SMB client sends one request and waits for its answer, so a waiting one sends no more.
constexpr std::size_t waiting_input_limit = 64 * 1024;

/// Reads what a client sends while it waits for a place, into `early`, and ends when it has hung
/// up, failed, or sent more than an SMB client would. Reading is the one way to see a hang-up
/// behind bytes that are still unread. Cancelling it loses no byte.
Task<> until_gone(async::ByteReader& client, std::string& early) {
  std::array<char, 4096> chunk{};
  try {
    while (early.size() < waiting_input_limit) {
      const std::size_t size = co_await client.read_some(chunk);
      if (size == 0) co_return;
      early.append(chunk.data(), size);
    }
  } catch (const IoError&) {
    // As gone.
  }
}

/// Waits for its first bytes without reading them, so that the relay opens smbd's stream before
/// anything is read, and then for a place, reading only while it waits. One that ends without a
/// word, or hangs up while it waits, is let go as silently.
Task<> admit(async::Socket socket, Destination to, Clients& clients, ClientGate::Id id) {
  const ScopeExit forget([&clients, id] { clients.gate.hang_up(id); });
  const std::optional<bool> spoke =
      co_await async::with_timeout(clients.gate.grace(), socket.has_input());
  if (!spoke) {
    clients.print(clients.gate.time_out(id));
    co_return;
  }
  if (!*spoke) co_return;
  const Instant spoke_at = async::now();
  SmbClient client{.connection = std::move(socket).into_stream()};
  ClientGate::Verdict verdict = clients.gate.speak(id, spoke_at, spoke_at);
  while (verdict.ask_again) {
    // One that has gone would take a place, and perhaps close a client for it.
    const auto woken =
        co_await async::race(async::sleep_until(*verdict.ask_again), clients.place_freed(),
                             until_gone(*client.connection.reader, client.early));
    if (woken.index() == 2) co_return;
    verdict = clients.gate.speak(id, spoke_at, async::now());
  }
  if (verdict.closed) clients.served.erase(*verdict.closed);
  clients.print(verdict.line);
  if (!verdict.served) co_return;
  err_line("[share] accepted SMB connection from {}", client.connection.peer);
  clients.served.emplace(id,
                         async::spawn(relay_served(std::move(client), std::move(to), clients, id)));
}

Task<async::Socket> next_client(async::TcpListener& listener) {
  try {
    co_return co_await listener.accept_socket();
  } catch (const IoError& error) {
    throw ShareError(ShareErrorKind::Accept, fmt::format("accept failed: {}", error), error);
  }
}

Task<> accept_clients(async::TcpListener& listener, const SmbdReady& ready,
                      const std::shared_ptr<async::Event>& unreachable, Clients& clients) {
  for (;;) {
    async::Socket socket = co_await next_client(listener);
    const auto ended = [](const auto& entry) { return !entry.second.running(); };
    std::erase_if(clients.waiting, ended);
    std::erase_if(clients.served, ended);
    const ClientGate::Arrival arrival = clients.gate.arrive();
    clients.print(arrival.line);
    if (arrival.closed) clients.waiting.erase(*arrival.closed);
    clients.waiting.emplace(
        arrival.id,
        async::spawn(admit(std::move(socket), {ready.session, ready.container.id, unreachable},
                           clients, arrival.id)));
  }
}

}  // namespace

Task<> serve_share(ShareParams params, std::shared_ptr<sandbox::RemoteSession> session,
                   Listening listening) {
  async::TcpListener listener = co_await bind_loopback(listening.port);
  // Other programs may use up the process's descriptors for a while.
  listener.wait_out_failures(
      [](const IoError& error) { err_line("[share] accept failed: {}; trying again", error); });
  const std::uint16_t port = listener.port();
  SmbdReady ready = co_await smbd_bring_up(params, std::move(session));
  print_share_ready(ready, port);
  err_line(
      "[share] listening on 127.0.0.1:{}; serving {} from container {} ({}). Ctrl+C to stop.\n",
      port, ready.user.home, ready.container.id, ready.container.name);
  if (listening.mapping_hint) print_share_mapping_hint(port, ready.user.name, params.password);

  Clients clients;
  for (;;) {
    const auto unreachable = std::make_shared<async::Event>();
    const std::string reason = std::get<0>(co_await async::race(
        lost(ready, *unreachable), accept_clients(listener, ready, unreachable, clients)));
    if (const auto daemon = std::move(ready.daemon)) co_await daemon->finish_report("serving");
    err_line("[share] {}; rebuilding — the share stays bound on {}", reason, port);
    ready = co_await rebuild(params, std::move(ready.session));
    print_share_ready(ready, port);
    err_line("[share] reconnected; serving again on 127.0.0.1:{}", port);
  }
}

}  // namespace tavrin::share
