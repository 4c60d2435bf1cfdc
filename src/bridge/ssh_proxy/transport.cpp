#include "bridge/ssh_proxy/transport.h"

#include <string_view>

#include "async/race.h"
#include "async/timer.h"

namespace tavrin::bridge {
namespace {

using namespace std::chrono_literals;

constexpr auto inactivity_limit = 3600s;
constexpr std::uint64_t rekey_bytes = 1 << 30;
constexpr std::uint32_t rekey_seconds = 3600;

/// What libssh reports once the client's identification and its first key-exchange packet are in.
constexpr float client_offer_status = 0.6F;

}  // namespace

Error ssh_failure(void* object) {
  return Error(fmt::format("libssh error: {}", ssh_get_error(object)));
}

Transport::Transport(ssh_bind bind, async::Socket socket, LoginGate::Place place)
    : socket_(std::move(socket)), place_(place), session_(ssh_new()) {
  if (ssh_bind_accept_fd(bind, session(), static_cast<socket_t>(socket_.duplicate())) != SSH_OK) {
    throw ssh_failure(bind);
  }
  ssh_set_blocking(session(), 0);
  ssh_set_counters(session(), &counter_, nullptr);
  ssh_options_set(session(), SSH_OPTIONS_REKEY_DATA, &rekey_bytes);
  ssh_options_set(session(), SSH_OPTIONS_REKEY_TIME, &rekey_seconds);
  ssh_set_auth_methods(session(), SSH_AUTH_METHOD_PUBLICKEY | SSH_AUTH_METHOD_PASSWORD |
                                      SSH_AUTH_METHOD_HOSTBASED | SSH_AUTH_METHOD_INTERACTIVE);

  ssh_callbacks_init(&callbacks_);
  callbacks_.userdata = this;
  // The server's progress through its first key exchange: past 0.6 it has the client's offer.
  callbacks_.connect_status_function = [](void* transport, float status) {
    const LoginGate::Place& place = static_cast<Transport*>(transport)->place_;
    if (status >= client_offer_status) place.gate.offered(place.id);
  };
  callbacks_.global_request_function = [](ssh_session, ssh_message request, void*) {
    ssh_message_reply_default(request);
  };
  ssh_set_callbacks(session(), &callbacks_);
}

Task<> Transport::exchange_keys() {
  for (int status = 0; (status = ssh_handle_key_exchange(session())) != SSH_OK;) {
    if (status != SSH_AGAIN || has_ended()) throw ssh_failure(session());
    co_await wait_for_work();
  }
}

Task<SshMessage> Transport::next_message() {
  co_await turn_to_read();
  co_return SshMessage(ssh_message_get(session()));
}

bool Transport::has_ended() const {
  return (ssh_get_status(session()) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

bool Transport::ended_in_order() const {
  // A client may say goodbye, or simply close its end, as PuTTY does: sshd takes both for the end
  // of a session, not for a failure.
  const std::string_view error = ssh_get_error(session());
  return error.starts_with("Received SSH_MSG_DISCONNECT") || error == "Socket error: disconnected";
}

bool Transport::can_write() const { return (ssh_get_status(session()) & SSH_WRITE_PENDING) == 0; }

Task<> Transport::until_poked() { co_await poked_.wait(); }

Task<> Transport::turn_to_read() {
  while (!place_.gate.may_read(place_.id, !can_write()) && !has_ended()) {
    co_await socket_.writable();
    ssh_flush_without_reading(session());
  }
}

Task<> Transport::wait_for_work() {
  co_await turn_to_read();
  if (!can_write()) ssh_blocking_flush(session(), 0);
  const std::uint64_t bytes = counter_.in_bytes + counter_.out_bytes;
  if (std::exchange(bytes_seen_, bytes) != bytes || has_ended()) {
    progress_.wake_all();
    // A round reads from the socket once.
    if (++rounds_ % place_.gate.reads_per_turn(place_.id) == 0) co_await async::yield();
    co_return;
  }

  auto room = can_write() ? async::forever() : socket_.writable();
  auto work = async::race(until_poked(), socket_.readable(), std::move(room));
  if (!co_await async::with_timeout(inactivity_limit, std::move(work))) {
    throw Error("inactivity timeout");
  }
}

}  // namespace tavrin::bridge
