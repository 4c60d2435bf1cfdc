/*
 * Runs scripted sequences of connection events against `LoginGate` and compares what came of each
 * step. `Player` turns a short phrase into a gate call and the answer into text, passing its own
 * clock where the gate needs the time, so no test sleeps. The gate numbers arrivals from 1, and
 * scripts use those numbers to refer to earlier arrivals. Each case gets a fresh gate and player,
 * because ids, waiting places and time carry over between steps.
 */
#include "bridge/ssh_proxy/login_gate.h"

#include <sstream>

#include "support/support.h"

namespace tavrin::bridge {
namespace {

/// Plays "arrive", "offer <id>", "leave <id>", "wait <seconds>", "due <id>" (when it is to be
/// closed, and why if that is now), "read <id>", or "read <id> while answers wait" (whether it
/// may be read), and "turn <id>" (how many reads it makes before others have their turn), on a
/// clock of its own, and tells what came of each.
class Player {
 public:
  explicit Player(LoginGate& gate) : gate_(gate) {}

  std::string play(std::string_view action) {
    std::istringstream words{std::string(action)};
    std::string verb;
    words >> verb;
    if (verb == "arrive") {
      const LoginGate::Arrival arrival = gate_.arrive(now_);
      return fmt::format("{}{}{}", arrival.id,
                         arrival.closed ? fmt::format(" closes {}", *arrival.closed) : "",
                         arrival.line ? " with a line" : "");
    }
    // For `wait` this number is a count of seconds, not an id.
    LoginGate::Id id = 0;
    words >> id;
    if (verb == "wait") {
      now_ += std::chrono::seconds(id);
      return "";
    }
    if (verb == "offer") {
      gate_.offered(id);
      return "offered";
    }
    if (verb == "leave") {
      gate_.leave(id);
      return "left";
    }
    if (verb == "due") {
      // There is no deadline for a connection that has left or that the gate itself closed to make
      // room.
      const std::optional<Instant> deadline = gate_.deadline(id);
      if (!deadline) return "never";
      // The reason is added only once `overdue` gives one, which happens as soon as the remaining
      // time reaches zero, not a moment after.
      return fmt::format("in {}s{}",
                         std::chrono::duration_cast<std::chrono::seconds>(*deadline - now_).count(),
                         gate_.overdue(id, now_) ? ", closed: " + *gate_.overdue(id, now_) : "");
    }
    if (verb == "turn") return fmt::format("{} a turn", gate_.reads_per_turn(id));
    std::string answers_wait;
    // Reaching here means `read`. Only the presence of another word matters: `read 1` leaves this
    // empty, while `read 1 while answers wait` fills it with `while`.
    words >> answers_wait;
    return gate_.may_read(id, !answers_wait.empty()) ? "read" : "not read";
  }

 private:
  LoginGate& gate_;
  // Moves only on `wait`, so deadlines are exact to the second.
  Instant now_;
};

TEST(LoginGate, ClosesWhoIsSlowOrWaitedLongestAndReadsStrangersSparingly) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> actions;
    std::vector<std::string> outcomes;
    std::size_t waiting;
  };
  // The login limit runs from arrival, not from the offer: offering at 9s leaves 120 - 9 = 111s.
  // In the crowded case, 4 and 5 push out 1 and 2 in one run, so only the first closing brings a
  // line. Arrivals 6 and 7 then find room, which ends the run, and 8 closing 4 brings a line
  // again. Connections 6, 7 and 8 remain, hence 3 waiting.
  const Case cases[] = {
      {"an offer within its time leaves the rest of the grace time to log in",
       {"arrive", "due 1", "wait 9", "offer 1", "due 1", "wait 1", "due 1", "wait 110", "due 1"},
       {"1", "in 10s", "", "offered", "in 111s", "", "in 110s", "",
        "in 0s, closed: no login within 120 seconds"},
       1},
      {"no offer within its time closes",
       {"arrive", "wait 10", "due 1", "leave 1", "due 1"},
       {"1", "", "in 0s, closed: no key exchange within 10 seconds", "left", "never"},
       0},
      {"a newcomer to a full crowd closes the oldest, and says so once a run",
       {"arrive", "arrive", "arrive", "arrive", "arrive", "leave 3", "arrive", "leave 5", "arrive",
        "arrive", "due 1", "due 2"},
       {"1", "2", "3", "4 closes 1 with a line", "5 closes 2", "left", "6", "left", "7",
        "8 closes 4 with a line", "never", "never"},
       3},
      {"who has logged in leaves its place, and is read whatever waits, many reads a turn",
       {"arrive", "arrive", "offer 1", "leave 1", "due 1", "read 1 while answers wait", "turn 1",
        "arrive", "arrive"},
       {"1", "2", "offered", "left", "never", "read", "32 a turn", "3", "4"},
       3},
      {"a stranger is read only while no answers to it wait, and once a turn",
       {"arrive", "read 1", "read 1 while answers wait", "turn 1", "offer 1",
        "read 1 while answers wait", "read 1", "turn 1"},
       {"1", "read", "not read", "1 a turn", "offered", "not read", "read", "1 a turn"},
       1},
  };
  for (const auto& [name, actions, outcomes, waiting] : cases) {
    // The limit of three places is what makes the fourth arrival in a row close the first.
    LoginGate gate({.waiting = 3, .offer = 10s, .login = 120s});
    std::vector<std::string> seen;
    Player player(gate);
    for (const std::string_view action : actions) seen.push_back(player.play(action));
    EXPECT_EQ(seen, outcomes) << name;
    // Counts those still held, which shows that closing the oldest frees its place without a
    // `leave`.
    EXPECT_EQ(gate.waiting(), waiting) << name;
  }
}

TEST(LoginGate, SaysWhatItDoes) {
  LoginGate gate({.waiting = 1, .offer = 10s, .login = 120s});
  const Instant now;
  gate.arrive(now);
  EXPECT_EQ(gate.arrive(now).line,
            "[ssh-proxy] 1 connections are waiting to log in; closing the oldest to make room");
}

}  // namespace
}  // namespace tavrin::bridge
