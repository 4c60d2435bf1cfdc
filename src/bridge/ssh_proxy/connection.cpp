#include "bridge/ssh_proxy/connection.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "async/race.h"
#include "async/timer.h"
#include "bridge/ssh_proxy/services.h"
#include "platform/console.h"

namespace tavrin::bridge {
namespace {

using namespace std::chrono_literals;

constexpr auto refusal_delay = 2s;
constexpr int max_attempts = 10;
/// Channels open on one connection, each with its queues. Far more than a client multiplexes,
/// and more than the link carries at once.
constexpr std::size_t max_channels = 256;

enum class Attempt { Query, Proof, Wrong };

Attempt judge(ssh_message attempt, ssh_key client_key) {
  if (ssh_message_subtype(attempt) != SSH_AUTH_METHOD_PUBLICKEY) return Attempt::Wrong;
// The callback that replaces these cannot put a refusal off.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  const ssh_publickey_state_e signature = ssh_message_auth_publickey_state(attempt);
  ssh_key key = ssh_message_auth_pubkey(attempt);
#pragma GCC diagnostic pop
  if (signature == SSH_PUBLICKEY_STATE_NONE) return Attempt::Query;
  // A certificate for the key has another type.
  const bool proven = signature == SSH_PUBLICKEY_STATE_VALID &&
                      ssh_key_type(key) == ssh_key_type(client_key) &&
                      ssh_key_cmp(key, client_key, SSH_KEY_CMP_PUBLIC) == 0;
  return proven ? Attempt::Proof : Attempt::Wrong;
}

}  // namespace

Task<> Connection::run() {
  std::optional<Error> failure;
  try {
    co_await async::race(converse(), in_time());
  } catch (const Error& error) {
    failure = error;
  }
  for (Served& served : channels_) served.channel.release();
  for (Served& served : channels_) co_await served.service.finished();
  if (failure) throw *failure;
}

Task<> Connection::converse() {
  co_await transport_.exchange_keys();
  while (!transport_.has_ended()) {
    while (SshMessage message = co_await transport_.next_message()) {
      if (ssh_message_type(message.get()) == SSH_REQUEST_AUTH) {
        co_await authenticate(std::move(message));
      } else {
        dispatch(std::move(message));
        co_await async::yield();
      }
    }
    reap_channels();
    co_await transport_.wait_for_work();
  }
  if (!transport_.ended_in_order()) throw ssh_failure(transport_.session());
}

Task<> Connection::in_time() const {
  while (const std::optional<Instant> deadline = place_.gate.deadline(place_.id)) {
    co_await async::sleep_until(*deadline);
    if (auto reason = place_.gate.overdue(place_.id, async::now())) throw Error(std::move(*reason));
  }
  co_await async::forever();
}

Task<> Connection::authenticate(SshMessage attempt) {
  if (admitted_) co_return;
  // Clients begin with "none", to learn the methods.
  const bool probe = std::exchange(first_attempt_, false) &&
                     ssh_message_subtype(attempt.get()) == SSH_AUTH_METHOD_NONE;
  switch (judge(attempt.get(), client_key_)) {
    case Attempt::Query:
      ssh_message_auth_reply_pk_ok_simple(attempt.get());
      co_await async::yield();
      break;
    case Attempt::Proof:
      admitted_ = true;
      place_.gate.leave(place_.id);
      ssh_message_auth_reply_success(attempt.get(), 0);
      break;
    case Attempt::Wrong:
      if (!probe) co_await async::sleep(refusal_delay);
      if (++refusals_ >= max_attempts) throw Error("too many authentication attempts");
      ssh_message_reply_default(attempt.get());
      break;
  }
}

void Connection::dispatch(SshMessage message) {
  const int type = ssh_message_type(message.get());
  if (admitted_ && type == SSH_REQUEST_CHANNEL_OPEN) {
    open_channel(message.get());
  } else if (type == SSH_REQUEST_CHANNEL) {
    ssh_channel handle = ssh_message_channel_request_channel(message.get());
    const auto served = std::ranges::find(channels_, handle, &Served::handle);
    if (served != channels_.end()) served->channel.deliver(std::move(message));
  } else {
    // That grants a service request, and refuses any other.
    ssh_message_reply_default(message.get());
  }
}

void Connection::open_channel(ssh_message request) {
  const int type = ssh_message_subtype(request);
  if (channels_.size() >= max_channels) {
    ssh_message_reply_default(request);
    return;
  }
  if (type == SSH_CHANNEL_SESSION) {
    Served& served = accept_channel(request);
    served.service = async::spawn(serve_session(served.channel, backend_));
    return;
  }
  if (type == SSH_CHANNEL_DIRECT_TCPIP) {
    const char* host = ssh_message_channel_request_open_destination(request);
    const int port = ssh_message_channel_request_open_destination_port(request);
    if (valid_forward_target(host, port)) {
      Served& served = accept_channel(request);
      served.service = async::spawn(
          serve_forward(served.channel, backend_, host, static_cast<std::uint16_t>(port)));
      return;
    }
  }
  ssh_message_reply_default(request);
}

Connection::Served& Connection::accept_channel(ssh_message request) {
  ssh_channel handle = ssh_message_channel_request_open_reply_accept(request);
  if (handle == nullptr) throw ssh_failure(transport_.session());
  return channels_.emplace_back(transport_, handle);
}

void Connection::reap_channels() {
  // Releasing one may read another's last requests and its close. That one must stay until they
  // have been dispatched, so the choice is made first.
  std::vector<Served*> closed;
  for (Served& served : channels_) {
    if (served.channel.is_overrun()) {
      // The others go on, as a stalled channel holds up no other.
      platform::err_line("[ssh-proxy] channel error: the client queued more requests than it may");
      served.channel.close_overrun();
    }
    if (served.handle != nullptr && served.channel.is_closed_by_client()) {
      closed.push_back(&served);
    }
  }
  for (Served* served : closed) {
    served->channel.release();
    served->handle = nullptr;
  }
  std::erase_if(channels_, [](const Served& served) {
    return served.handle == nullptr && !served.service.running();
  });
}

}  // namespace tavrin::bridge
