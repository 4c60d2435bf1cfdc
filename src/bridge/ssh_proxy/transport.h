#pragma once

#include <chrono>
#include <memory>

#include <libssh/callbacks.h>
#include <libssh/server.h>

#include "async/event.h"
#include "async/tcp.h"
#include "async/wait_queue.h"
#include "base/error.h"

namespace tavrin::bridge {

template <auto release>
struct Releaser {
  void operator()(auto* object) const { release(object); }
};

using SshBind = std::unique_ptr<ssh_bind_struct, Releaser<ssh_bind_free>>;
using SshKey = std::unique_ptr<ssh_key_struct, Releaser<ssh_key_free>>;
using SshMessage = std::unique_ptr<ssh_message_struct, Releaser<ssh_message_free>>;

/// The last failure of a session or a bind.
Error ssh_failure(void* object);

/// One client's libssh session, which never blocks.
///
/// Almost any call into libssh may read from the socket, run callbacks and queue messages. So
/// callbacks only record, and every task but the connection's own calls `poke` afterwards.
class Transport {
 public:
  Transport(ssh_bind bind, async::Socket socket);
  Transport(const Transport&) = delete;

  ssh_session session() const { return session_.get(); }

  /// Throws an `Error` also if the client has not sent its identification and its offer of
  /// algorithms within `opening_time`. The rest may wait on the user: a client asks about a host
  /// key that it does not know before it ends the exchange.
  Task<> exchange_keys(std::chrono::seconds opening_time);

  /// Null if none is queued after a look at the socket.
  SshMessage next_message();

  bool has_ended() const;

  /// Whether the client said goodbye, or closed its end of the connection.
  bool ended_in_order() const;

  /// Returns at once while bytes are moving. Throws an `Error` after an hour in which none did.
  Task<> wait_for_work();

  /// Waits until the socket has taken what libssh holds for it, or for ever once a client has sent
  /// much during such waits and sends on. Reading no more keeps a client that never reads from
  /// making its answers pile up.
  Task<> send_pending();

  void poke() { poked_.wake_all(); }

  /// libssh would buffer without limit, so nothing is written until the socket has taken the rest.
  bool can_write() const;

  /// Ends when bytes have moved, which may have opened a window or made room in the socket.
  async::WaitQueue::Wait progress() { return progress_.wait(); }

 private:
  Task<> until_poked();
  Task<> handshake();
  Task<> offered_within(std::chrono::seconds opening_time) const;

  async::Socket socket_;
  ssh_counter_struct counter_{};
  ssh_callbacks_struct callbacks_{};
  std::unique_ptr<ssh_session_struct, Releaser<ssh_free>> session_;
  std::uint64_t bytes_seen_ = 0;
  /// What libssh read while `send_pending` waited.
  std::uint64_t read_while_waiting_ = 0;
  unsigned rounds_ = 0;
  async::WaitQueue poked_;
  async::WaitQueue progress_;
  async::Event offered_;
};

}  // namespace tavrin::bridge
