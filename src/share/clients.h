#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "base/time.h"

namespace tavrin::share {

struct ClientLimits {
  /// Clients carried to smbd at once, each on a stream of the link, well below its 128.
  std::size_t served;
  /// Connections that have yet to send their first bytes, which take no stream; as many again may
  /// have spoken and wait for a place.
  std::size_t waiting;
  /// How long a connection may stay silent, how long a carried client has to sign in before a
  /// newcomer may take its place, and how long a newcomer waits for one. An SMB client speaks
  /// first, at once, and signs in within a few round trips, and one that is closed before it has
  /// signed in holds no file and connects again by itself.
  Duration grace;
};

inline constexpr ClientLimits share_client_limits{.served = 32, .waiting = 64, .grace = 10s};

/// Which of the share's connections may reach smbd. One is carried only once it has sent its first
/// bytes, and only while fewer than `served` are; one that stays silent for the grace is closed,
/// and so is the oldest silent one when `waiting` of them wait. So connections that send nothing,
/// from whatever program, take no stream of the link and cannot keep a client out.
///
/// When every place is taken, one that speaks waits, for the grace at most, until a place frees or
/// a client that is not signed in has been carried for the grace; of those, the one idle longest
/// is closed and the newcomer takes its place. So connections that spoke and hold, or
/// trickle bytes, cannot keep a client out for longer than the grace. A signed-in client keeps its
/// place however quiet it is, for as long as it stays signed in: its open files and locks would go
/// with its connection, since smbd grants no handle that outlives one. A newcomer that finds no
/// place within its wait is refused. A client's time counts from when it is carried, not from its
/// stream's opening, so that the outcome does not hang on the round trip to the host.
///
/// Each kind of refusal and closing comes with a line to print, the first of each run of that
/// kind. Every run ends when a client is served, except that one served in the place of a client
/// closed for it leaves the run of those closings going.
class ClientGate {
 public:
  using Id = std::uint64_t;

  explicit ClientGate(ClientLimits limits = share_client_limits) : limits_(limits) {}

  struct Arrival {
    Id id;
    /// The oldest silent connection, which is to be closed to make room.
    std::optional<Id> closed;
    std::optional<std::string> line;
  };
  Arrival arrive();

  struct Verdict {
    bool served;
    /// When to ask again, for one that is neither served nor refused yet.
    std::optional<Instant> ask_again;
    /// The served client that is to be closed to make room.
    std::optional<Id> closed;
    std::optional<std::string> line;
  };
  /// A connection has sent its first bytes, at `spoke`, and asks for a place. A served one holds it
  /// until `leave`, or until it is closed to make room.
  Verdict speak(Id id, Instant spoke, Instant now);

  /// A served client has moved bytes.
  void moved(Id id, Instant now);

  /// smbd has signed a served client in, which then keeps its place until it signs out, or it has
  /// no session left that counts, and may be closed again as one that has not signed in. True when
  /// those that wait for a place are to ask again, as one of them may now take its place.
  bool sign_in_changed(Id id, bool signed_in);

  /// A connection has ended without a word, or while it waited for a place.
  void hang_up(Id id);

  /// A waiting connection has been silent for the grace, and is to be closed.
  std::optional<std::string> time_out(Id id);

  void leave(Id id) { served_.erase(id); }

  std::size_t served() const { return served_.size(); }
  std::size_t waiting() const { return waiting_.size(); }
  Duration grace() const { return limits_.grace; }

 private:
  /// The line, if it is the first of its run.
  static std::optional<std::string> once(bool& reported, std::string line);

  Verdict serve(Id id, Instant now);

  ClientLimits limits_;
  Id next_id_ = 1;
  /// Oldest first.
  std::deque<Id> waiting_;
  /// Those that have spoken and wait for a place.
  std::set<Id> queued_;
  struct Served {
    Instant since;
    Instant moved;
    bool signed_in = false;
  };
  std::map<Id, Served> served_;
  bool refusing_ = false;
  bool making_room_ = false;
  bool timing_out_ = false;
  bool closing_idle_ = false;
};

}  // namespace tavrin::share
