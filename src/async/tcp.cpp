/*
 * Makes, accepts and resets TCP connections, with the asynchronous ones driven by the loop of the
 * current thread. A coroutine starts an Asio call and waits on a shared operation that the call's
 * handler also holds, so a cancelled wait leaves the handler something valid to write to. Accepted
 * sockets pass through a weak list per thread before they become a stream or a `Socket`, and the
 * reset at shutdown finds them there.
 */
#include "async/tcp.h"

#include <vector>

#include <boost/asio/connect.hpp>

#include "async/asio_stream.h"
#include "async/loop.h"
#include "async/timer.h"
#include "platform/port_owner.h"

namespace tavrin::async {
namespace {

using boost::asio::ip::tcp;
using detail::check;
using detail::ErrorCode;

// Closed connections of an earlier listener hold an exclusive port for as long as the system keeps
// them: two minutes by default on Windows, five at most.
constexpr Duration lingering_limit = std::chrono::minutes(5);
constexpr Duration bind_retry_interval = std::chrono::milliseconds(250);
// Without a pause, an accept that fails for want of resources would be retried at once and keep
// the thread busy.
constexpr Duration accept_pause = std::chrono::milliseconds(250);

tcp::endpoint loopback(std::uint16_t port) {
  return {boost::asio::ip::address_v4::loopback(), port};
}

// A failure is ignored, since the connection works without the option.
void send_without_delay(tcp::socket& socket) {
  ErrorCode ignored;
  socket.set_option(tcp::no_delay(true), ignored);
}

/// The connections that listeners of this thread have accepted, for as long as they are open.
std::vector<std::weak_ptr<tcp::socket>>& accepted_connections() {
  thread_local std::vector<std::weak_ptr<tcp::socket>> connections;
  return connections;
}

std::shared_ptr<tcp::socket> remember(tcp::socket socket) {
  auto shared = std::make_shared<tcp::socket>(std::move(socket));
  // Each accept sweeps out the closed connections, so the list does not grow with every client
  // that ever came.
  std::erase_if(accepted_connections(),
                [](const auto& connection) { return connection.expired(); });
  accepted_connections().push_back(shared);
  return shared;
}

std::string describe(const tcp::endpoint& peer) {
  return fmt::format("{}:{}", peer.address().to_string(), peer.port());
}

// Both halves share the socket, so releasing one of them leaves the other usable.
TcpStream make_stream(std::shared_ptr<tcp::socket> shared, std::string peer) {
  send_without_delay(*shared);
  return {.reader = std::make_unique<detail::AsioReader<tcp::socket>>(shared),
          .writer = std::make_unique<detail::AsioWriter<tcp::socket>>(shared),
          .peer = std::move(peer)};
}

// Asio fills in the socket and the peer when the accept completes, so they live in the same shared
// object as the operation, not in the frame of a task that may be cancelled.
struct Acceptance : detail::Operation {
  tcp::socket socket{detail::Loop::current().io()};
  tcp::endpoint peer;
};

}  // namespace

Task<TcpStream> connect_loopback(std::uint16_t port) {
  tcp::socket socket(detail::Loop::current().io());
  const auto connect = std::make_shared<detail::Operation>();
  socket.async_connect(loopback(port),
                       [connect](const ErrorCode& error) { connect->finish(error); });
  co_await connect->finished.wait();
  check(connect->error);
  co_return make_stream(std::make_shared<tcp::socket>(std::move(socket)), describe(loopback(port)));
}

void hand_over_connection(const std::string& host, std::uint16_t port,
                          const std::function<void(std::uintptr_t)>& use) {
  // This context is never run: the calls below are the blocking ones, which need no loop.
  boost::asio::io_context io;
  tcp::socket socket(io);
  ErrorCode error;
  const auto addresses =
      tcp::resolver(io).resolve(host, std::to_string(port), tcp::resolver::numeric_service, error);
  // Tries the addresses in turn until one connects. If none does, the error of the last attempt is
  // thrown below.
  if (!error) boost::asio::connect(socket, addresses, error);
  check(error);
  // A library that closes what it is given must not close the number that the socket closes too.
  use(platform::duplicate_socket(socket));
}

struct Socket::State {
  State(std::shared_ptr<tcp::socket> connected, const tcp::endpoint& from)
      : socket(std::move(connected)), peer(describe(from)) {}

  Task<> wait(tcp::socket::wait_type type, std::shared_ptr<detail::Operation> operation) {
    // A cancelled wait leaves its `async_wait` under way. The next call then joins that one in
    // place of starting a second, which is why a wait may end for readiness noticed earlier.
    if (!std::exchange(operation->pending, true)) {
      socket->async_wait(type, [operation](const ErrorCode& error) { operation->finish(error); });
    }
    // The error is not looked at here: the caller meets it when it uses the connection.
    co_await operation->finished.wait();
  }

  std::shared_ptr<tcp::socket> socket;
  std::string peer;
  std::shared_ptr<detail::Operation> reading = std::make_shared<detail::Operation>();
  std::shared_ptr<detail::Operation> writing = std::make_shared<detail::Operation>();
};

Socket::Socket(std::unique_ptr<State> state) : state_(std::move(state)) {}
Socket::Socket(Socket&&) noexcept = default;
Socket::~Socket() = default;

std::uintptr_t Socket::duplicate() const { return platform::duplicate_socket(*state_->socket); }
Task<> Socket::readable() { return state_->wait(tcp::socket::wait_read, state_->reading); }
Task<> Socket::writable() { return state_->wait(tcp::socket::wait_write, state_->writing); }
Task<bool> Socket::has_input() {
  while (true) {
    co_await readable();
    char byte = 0;
    ErrorCode error;
    // Without this, the receive below would block the whole thread when readiness came early.
    state_->socket->non_blocking(true, error);
    const std::size_t size =
        state_->socket->receive(boost::asio::buffer(&byte, 1), tcp::socket::message_peek, error);
    // Readiness may come before the bytes do.
    if (error != boost::asio::error::would_block) co_return !error && size > 0;
  }
}

const std::string& Socket::peer() const { return state_->peer; }

// Leaves this object without a socket, so it must not be used again. The weak list still finds the
// connection, since the stream takes over the same shared pointer.
TcpStream Socket::into_stream() && {
  return make_stream(std::move(state_->socket), std::move(state_->peer));
}

// The accept under way belongs to the listener, not to the call that waits for it. If that call is
// cancelled, `next` stays, and the next call picks up the connection that it brings.
struct TcpListener::State {
  Task<std::shared_ptr<Acceptance>> accept() {
    while (true) {
      if (!next) {
        next = std::make_shared<Acceptance>();
        next->pending = true;
        acceptor.async_accept(next->socket, next->peer,
                              [kept = next](const ErrorCode& error) { kept->finish(error); });
      }
      while (next->pending) co_await next->finished.wait();

      // Cleared before the error is examined, so that each outcome is used once and another turn
      // of the loop starts a new accept.
      const auto accepted = std::exchange(next, nullptr);
      if (!accepted->error) {
        failing = false;
        co_return accepted;
      }
      const IoError error = platform::os_error(accepted->error.value());
      if (error.kind() == IoErrorKind::ConnectionReset) continue;
      // Any other failure would only come back: the listener itself is broken.
      if (!report_failure || error.kind() != IoErrorKind::OutOfResources) throw error;
      // With two failures for want of resources, a success and a third failure, the first and the
      // third are reported: the success in between ends the run.
      if (!std::exchange(failing, true)) report_failure(error);
      co_await sleep(accept_pause);
    }
  }

  tcp::acceptor acceptor{detail::Loop::current().io()};
  std::uint16_t port = 0;
  std::shared_ptr<Acceptance> next;
  std::function<void(const IoError&)> report_failure;
  bool failing = false;
};

// Each step runs only if those before it succeeded, so the error thrown at the end is that of the
// first failure. The address is claimed before the bind, and the port is read back because the
// system has chosen it when 0 was given.
TcpListener::TcpListener(std::uint16_t port) : state_(std::make_unique<State>()) {
  tcp::acceptor& acceptor = state_->acceptor;
  ErrorCode error;
  acceptor.open(tcp::v4(), error);
  if (!error) platform::claim_address(acceptor, error);
  if (!error) acceptor.bind(loopback(port), error);
  if (!error) acceptor.listen(tcp::acceptor::max_listen_connections, error);
  if (!error) state_->port = acceptor.local_endpoint(error).port();
  check(error);
}

Task<TcpListener> TcpListener::bind_when_free(std::uint16_t port,
                                              std::function<void()> on_lingering) {
  const Instant deadline = now() + lingering_limit;
  for (bool told = false;; told = true) {
    try {
      co_return TcpListener(port);
    } catch (const IoError& error) {
      // A port that somebody listens on will not come free by waiting, so that failure is thrown
      // at once.
      const bool lingering =
          error.kind() == IoErrorKind::AddressInUse && !platform::find_port_listener(port);
      if (!lingering || now() >= deadline) throw;
    }
    if (!told && on_lingering) on_lingering();
    // Outside the handler, where `co_await` is not allowed. At four tries a second, five minutes
    // allow about 1200.
    co_await sleep(bind_retry_interval);
  }
}

TcpListener::TcpListener(TcpListener&&) noexcept = default;

TcpListener::~TcpListener() = default;

std::uint16_t TcpListener::port() const { return state_->port; }

// Having a function here is what makes `accept` wait; an empty one makes it throw again.
void TcpListener::wait_out_failures(std::function<void(const IoError&)> report) {
  state_->report_failure = std::move(report);
}

Task<TcpStream> TcpListener::accept() {
  const auto accepted = co_await state_->accept();
  co_return make_stream(remember(std::move(accepted->socket)), describe(accepted->peer));
}

Task<Socket> TcpListener::accept_socket() {
  const auto accepted = co_await state_->accept();
  // Set here as well, since the connection may never pass through `make_stream`.
  send_without_delay(accepted->socket);
  co_return Socket(
      std::make_unique<Socket::State>(remember(std::move(accepted->socket)), accepted->peer));
}

void reset_accepted_connections() {
  // The list is emptied as it is taken, so a second call meets only connections accepted since.
  for (const auto& connection : std::exchange(accepted_connections(), {})) {
    if (const auto socket = connection.lock()) {
      ErrorCode ignored;
      // Lingering for zero seconds makes the close drop unsent data and send a reset.
      socket->set_option(boost::asio::socket_base::linger(true, 0), ignored);
      // Closed here, since Asio would take the option back when it closes a socket it destroys. A
      // copy that a library holds resets the connection when the library closes it.
      socket->close(ignored);
    }
  }
}

}  // namespace tavrin::async
