/*
 * Receives the provider's redirect on a loopback port and hands its content to the sign-in.
 * `await_callback` moves the listener into a `CallbackServer`, whose accept loop spawns a handler
 * for each connection. The handlers share `redirect_`, which the first one with a redirect fills,
 * and `answered_`, which it sets once its reply is written or has failed. That event ends the race
 * with the accept loop.
 */
#include "identity/sign_in/loopback.h"

#include <array>
#include <list>

#include "async/event.h"
#include "async/race.h"
#include "async/spawn.h"
#include "base/scope.h"

namespace tavrin::identity {
namespace {

/// Beyond this the oldest is dropped, so that idle connections can never shut the browser out.
constexpr std::size_t max_connections = 32;

std::string authority_of(const async::TcpListener& listener) {
  return fmt::format("127.0.0.1:{}", listener.port());
}

Task<CallbackAnswer> read_request(async::ByteReader& reader, std::string authority) {
  std::string request;
  const ScopeExit wipe_code([&] { wipe(request); });
  std::array<char, 1024> buffer;
  // A read of zero bytes is the end of the stream. The whole text so far is offered again after
  // each read, as a request may arrive in pieces.
  while (const std::size_t size = co_await reader.read_some(buffer)) {
    request.append(buffer.data(), size);
    if (auto answer = answer_callback(request, authority)) co_return std::move(*answer);
  }
  co_return answer_unfinished_request();
}

class CallbackServer {
 public:
  explicit CallbackServer(async::TcpListener listener) : listener_(std::move(listener)) {}

  Task<AuthorizationResponse> serve() {
    co_await async::race(answered_.wait(), accept_all());
    // `redirect_` is set by now: the event follows its assignment, and the accept loop returns
    // normally only if it finds it set. It may still hold an error.
    if (!*redirect_) throw redirect_->error();
    co_return std::move(**redirect_);
  }

 private:
  Task<> accept_all() {
    try {
      while (true) admit(co_await listener_.accept());
    } catch (const IoError& error) {
      if (!redirect_) throw IdentityError::network(fmt::format("loopback accept: {}", error));
    }
  }

  void admit(async::TcpStream stream) {
    // Finished handlers are cleared first so that they do not count: only with 32 still running
    // does a new connection cost the oldest its place.
    connections_.remove_if([](const async::TaskHandle& task) { return !task.running(); });
    if (connections_.size() == max_connections) connections_.pop_front();
    connections_.push_back(async::spawn(handle(std::move(stream))));
  }

  Task<> handle(async::TcpStream stream) {
    try {
      CallbackAnswer answer = co_await read_request(*stream.reader, authority_of(listener_));
      // No `co_await` separates this test from the assignment, so a handler is not suspended
      // between them and a later redirect does not overwrite the first.
      const bool decides = answer.redirect && !redirect_;
      if (decides) redirect_ = std::move(answer.redirect);
      // Reported on leaving the scope, so that the browser gets its page before `serve` ends, and
      // a failed write still reports the redirect.
      const ScopeExit report([&] {
        if (decides) answered_.set();
      });
      co_await stream.writer->write(answer.response);
      co_await stream.writer->shutdown();
    } catch (const IoError&) {
      // Browsers open connections ahead of need, and reset them.
    }
  }

  async::TcpListener listener_;
  std::optional<Redirect> redirect_;
  async::Event answered_;
  // Declared last and so destroyed first, while the members that the handlers use still exist.
  std::list<async::TaskHandle> connections_;
};

}  // namespace

async::TcpListener bind_loopback_listener() {
  try {
    return async::TcpListener(0);
  } catch (const IoError& error) {
    throw IdentityError::internal(fmt::format("bind 127.0.0.1:0 failed: {}", error));
  }
}

std::string redirect_uri_for(const async::TcpListener& listener) {
  return fmt::format("http://{}/", authority_of(listener));
}

Task<AuthorizationResponse> await_callback(async::TcpListener listener, Duration time_limit) {
  const std::string redirect_uri = redirect_uri_for(listener);
  CallbackServer server(std::move(listener));
  auto response = co_await async::with_timeout(time_limit, server.serve());
  if (!response) throw IdentityError::timeout(redirect_uri, time_limit);
  co_return std::move(*response);
}

}  // namespace tavrin::identity
