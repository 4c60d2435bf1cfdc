#pragma once

#include <memory>

#include <libssh/callbacks.h>
#include <libssh/server.h>

#include "async/tcp.h"
#include "async/wait_queue.h"
#include "base/error.h"
#include "bridge/ssh_proxy/login_gate.h"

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
/// callbacks only record, and every task but the connection's own calls `poke` afterwards. The
/// connection's own reads only when its place at the gate lets it.
class Transport {
 public:
  Transport(ssh_bind bind, async::Socket socket, LoginGate::Place place);
  Transport(const Transport&) = delete;

  ssh_session session() const { return session_.get(); }

  /// Tells the gate once the client has sent its identification and its offer of algorithms.
  Task<> exchange_keys();

  /// Null if none is queued after a look at the socket.
  Task<SshMessage> next_message();

  bool has_ended() const;

  /// Whether the client said goodbye, or closed its end of the connection.
  bool ended_in_order() const;

  /// Returns at once while bytes are moving. Throws an `Error` after an hour in which none did.
  Task<> wait_for_work();

  void poke() { poked_.wake_all(); }

  /// libssh would buffer without limit, so nothing is written until the socket has taken the rest.
  bool can_write() const;

  /// Ends when bytes have moved, which may have opened a window or made room in the socket.
  async::WaitQueue::Wait progress() { return progress_.wait(); }

 private:
  Task<> until_poked();
  /// Until the gate lets the connection be read. What libssh holds for the socket meanwhile is
  /// written by a flush that reads nothing: every other call into libssh that writes, its own
  /// blocking flush among them, may read as well.
  Task<> turn_to_read();

  async::Socket socket_;
  LoginGate::Place place_;
  ssh_counter_struct counter_{};
  ssh_callbacks_struct callbacks_{};
  std::unique_ptr<ssh_session_struct, Releaser<ssh_free>> session_;
  std::uint64_t bytes_seen_ = 0;
  unsigned rounds_ = 0;
  async::WaitQueue poked_;
  async::WaitQueue progress_;
};

}  // namespace tavrin::bridge
