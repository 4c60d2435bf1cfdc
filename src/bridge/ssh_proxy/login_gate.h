#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "base/time.h"

namespace tavrin::bridge {

struct LoginLimits {
  /// Connections that may wait to log in at once, as sshd bounds them: well above what tools open
  /// at once, and far below what the process may hold.
  std::size_t waiting;
  /// Honest clients send their identification and their offer of algorithms at once. The rest of
  /// the key exchange may wait for a user who reads a host key that the client does not know yet.
  Duration offer;
  /// As sshd's, so that a connection that stays silent does not keep its place for an hour.
  Duration login;
};

inline constexpr LoginLimits login_limits{.waiting = 100, .offer = 10s, .login = 120s};

/// The rule for the connections that have yet to log in. Each is closed unless it has sent its
/// identification and its offer within `offer`, and logged in within `login`. When `waiting` of
/// them wait, a newcomer closes the one that has waited longest: an honest client logs in at once,
/// so that one is the likeliest to be holding a place, and a crowd that holds its connections open
/// keeps nobody out.
///
/// Nothing is read from one while answers to it wait unsent, whatever made them: a request, a
/// packet that the SSH layer answers by itself, or the key exchange. So a client that sends on and
/// never reads makes the bridge hold no more than one read of it: the messages that the SSH layer
/// queues of it, and the answers to them. And one is read once a turn of the event loop, so that a
/// crowd that floods the bridge cannot hold up a client that logs in: the transport asks
/// `reads_per_turn` after each read.
class LoginGate {
 public:
  using Id = std::uint64_t;

  /// A connection's place at the gate, from its arrival until it has logged in or ended.
  struct Place {
    LoginGate& gate;
    Id id;
  };

  explicit LoginGate(LoginLimits limits = login_limits) : limits_(limits) {}

  struct Arrival {
    Id id;
    /// The one that has waited longest, which is to be closed to make room.
    std::optional<Id> closed;
    /// The first of a run of closings; a run ends when a newcomer finds room.
    std::optional<std::string> line;
  };
  Arrival arrive(Instant now);

  /// It has sent its identification and its offer of algorithms.
  void offered(Id id);

  /// It has logged in or ended, and holds its place no more.
  void leave(Id id) { waiting_.erase(id); }

  /// When it is to be closed if it has not moved on by then; none once it has left.
  std::optional<Instant> deadline(Id id) const;

  /// Why it is to be closed at `now`, if it is.
  std::optional<std::string> overdue(Id id, Instant now) const;

  /// Whether it has yet to log in.
  bool waits(Id id) const { return waiting_.contains(id); }

  /// Whether the connection may be read now.
  bool may_read(Id id, bool answers_wait) const { return !answers_wait || !waits(id); }

  /// How many reads in a row the connection may make before the event loop's other tasks have
  /// their turn. One that has logged in makes several, so that a transfer keeps its speed.
  unsigned reads_per_turn(Id id) const { return waits(id) ? 1 : admitted_reads_per_turn; }

  std::size_t waiting() const { return waiting_.size(); }

 private:
  struct Stranger {
    Instant arrived;
    bool offered = false;
  };

  static constexpr unsigned admitted_reads_per_turn = 32;

  LoginLimits limits_;
  Id next_id_ = 1;
  /// Oldest first, as the ids grow.
  std::map<Id, Stranger> waiting_;
  bool closing_ = false;
};

}  // namespace tavrin::bridge
