/*
 * Drives a `ClientGate` through scripted sequences of connections and compares each outcome in
 * words. A connection arrives silent, becomes a client once it speaks and there is room, and may
 * then move data, sign in or out, and leave. Time reaches the gate as arguments, so a script can
 * pass the grace without sleeping. The scripts also check that a log line comes only with the
 * first closing or refusal of a run, and the last test checks the wording of those lines.
 */
#include "share/clients.h"

#include <map>
#include <sstream>

#include "support/support.h"

namespace tavrin::share {
namespace {

/// Plays "arrive", "speak <id>", "move <id>", "sign in <id>", "sign out <id>", "time out <id>",
/// "leave <id>" and "wait <seconds>" on a clock of its own, and tells what came of each. A
/// connection that is told to wait speaks again at the time that it was given, unless a "speak"
/// comes first.
class Player {
 public:
  explicit Player(ClientGate& gate) : gate_(gate) {}

  // Ids are not chosen by the script: the gate hands them out in order of arrival from 1, so the
  // numbers in later actions must agree with the arrivals before them.
  std::string play(std::string_view action) {
    std::istringstream words{std::string(action)};
    std::string verb;
    words >> verb;
    if (verb == "arrive") {
      const ClientGate::Arrival arrival = gate_.arrive();
      return fmt::format("{}{}{}", arrival.id,
                         arrival.closed ? fmt::format(" closes {}", *arrival.closed) : "",
                         with_line(arrival.line));
    }
    std::uint64_t number = 0;
    // These verbs are two words long, so the second has to be taken before the number is read.
    if (verb == "time" || verb == "sign") {
      std::string second;
      words >> second;
      verb += " " + second;
    }
    words >> number;
    if (verb == "wait") {
      now_ += std::chrono::seconds(number);
      return "";
    }
    if (verb == "speak") {
      // `try_emplace` keeps the time of the first "speak", so a repeat passes the old time along
      // with the new `now_`. One that first spoke at 4s and asks again at 10s has thus used 6s of
      // its wait; a fresh time at each try would put off its refusal for ever.
      const Instant spoke = spoke_.try_emplace(number, now_).first->second;
      const ClientGate::Verdict verdict = gate_.speak(number, spoke, now_);
      if (verdict.ask_again) {
        return fmt::format(
            "waits {}s",
            std::chrono::duration_cast<std::chrono::seconds>(*verdict.ask_again - now_).count());
      }
      return fmt::format("{}{}{}", verdict.served ? "served" : "refused",
                         verdict.closed ? fmt::format(", closes {}", *verdict.closed) : "",
                         with_line(verdict.line));
    }
    if (verb == "move") {
      gate_.moved(number, now_);
      return "moved";
    }
    if (verb == "sign in" || verb == "sign out") {
      const bool ask_again = gate_.sign_in_changed(number, verb == "sign in");
      return fmt::format("{}{}", verb == "sign in" ? "signed in" : "signed out",
                         ask_again ? ", they ask again" : "");
    }
    if (verb == "time out") return fmt::format("closed{}", with_line(gate_.time_out(number)));
    // Whatever verb was not handled above ends up here, so a misspelt action counts as a
    // departure.
    gate_.leave(number);
    return "left";
  }

 private:
  static std::string_view with_line(const std::optional<std::string>& line) {
    return line ? " with a line" : "";
  }

  ClientGate& gate_;
  Instant now_;
  std::map<ClientGate::Id, Instant> spoke_;
};

TEST(ClientGate, ServesOnlyWhoSpeaksWithinItsBoundsAndSaysSoOncePerRun) {
  // `outcomes` pairs with `actions` one to one, with an empty string for a "wait"; the two counts
  // are read after the last action.
  struct Case {
    std::string_view name;
    std::vector<std::string_view> actions;
    std::vector<std::string> outcomes;
    std::size_t served;
    std::size_t waiting;
  };
  // The grace runs from when a client was first carried, not from its last movement. In the third
  // case client 2 is carried at 3s and moves at 5s, yet gives way to 3 at 13s. Movement decides
  // only which of those past the grace goes first: in the second case both were carried at 0s, and
  // 2 is closed before 1 because 1 moved at 4s.
  const Case cases[] = {
      {"the oldest silent one makes room",
       {"arrive", "arrive", "arrive", "arrive", "arrive", "speak 5", "arrive", "arrive"},
       {"1", "2", "3", "4 closes 1 with a line", "5 closes 2", "served", "6",
        "7 closes 3 with a line"},
       1,
       3},
      {"a full house makes a newcomer wait until one has been carried for the grace without "
       "signing in, and closes the idlest of those",
       {"arrive", "arrive", "arrive", "speak 1", "speak 2", "wait 4", "move 1", "speak 3", "wait 6",
        "speak 3", "arrive", "speak 4"},
       {"1", "2", "3", "served", "served", "", "moved", "waits 6s", "",
        "served, closes 2 with a line", "4", "served, closes 1"},
       2,
       0},
      // Its first bytes reach smbd a round trip after a client is carried; a newcomer that spoke
      // as it was carried still takes its place.
      {"a signed-in client keeps its place, however quiet, and a newcomer that finds none to "
       "close within its wait is refused",
       {"arrive",  "arrive",  "speak 1",   "wait 3", "speak 2", "sign in 1", "arrive",
        "speak 3", "wait 2",  "move 2",    "wait 8", "speak 3", "arrive",    "speak 4",
        "wait 5",  "move 1",  "sign in 3", "wait 5", "speak 4", "arrive",    "speak 5",
        "arrive",  "speak 6", "leave 1",   "speak 5"},
       {"1",
        "2",
        "served",
        "",
        "served",
        "signed in",
        "3",
        "waits 10s",
        "",
        "moved",
        "",
        "served, closes 2 with a line",
        "4",
        "waits 10s",
        "",
        "moved",
        "signed in",
        "",
        "refused with a line",
        "5",
        "waits 10s",
        "6",
        "waits 10s",
        "left",
        "served"},
       2,
       0},
      // A newcomer that waits asks again when a client signs out, not when one that was never in,
      // or has gone, does.
      {"one that signs out may be closed again once it has been carried for the grace",
       {"arrive", "arrive", "speak 1", "speak 2", "sign in 1", "sign in 2", "wait 2", "sign out 2",
        "arrive", "speak 3", "wait 8", "speak 3", "arrive", "speak 4", "sign out 3", "sign out 2",
        "sign in 1", "sign out 1", "speak 4"},
       {"1", "2", "served", "served", "signed in", "signed in", "", "signed out", "3", "waits 8s",
        "", "served, closes 2 with a line", "4", "waits 10s", "signed out", "signed out",
        "signed in", "signed out, they ask again", "served, closes 1"},
       2,
       0},
      {"and refuses one too many that wait",
       {"arrive", "arrive", "speak 1", "speak 2", "arrive", "speak 3", "arrive", "speak 4",
        "arrive", "speak 5", "arrive", "speak 6", "wait 5", "speak 3", "leave 1", "arrive",
        "speak 7"},
       {"1", "2", "served", "served", "3", "waits 10s", "4", "waits 10s", "5", "waits 10s", "6",
        "refused with a line", "", "waits 5s", "left", "7", "served"},
       2,
       0},
      {"silence closes",
       {"arrive", "arrive", "time out 1", "time out 2", "arrive", "speak 3", "arrive",
        "time out 4"},
       {"1", "2", "closed with a line", "closed", "3", "served", "4", "closed with a line"},
       1,
       0},
  };
  for (const auto& [name, actions, outcomes, served, waiting] : cases) {
    // Each case needs a new gate, as ids, the clock and the runs of log lines would otherwise
    // carry over.
    ClientGate gate({.served = 2, .waiting = 3, .grace = 10s});
    std::vector<std::string> seen;
    Player player(gate);
    for (const std::string_view action : actions) seen.push_back(player.play(action));
    EXPECT_EQ(seen, outcomes) << name;
    EXPECT_EQ(gate.served(), served) << name;
    // This counts only connections that are still silent. In the third case 6 has spoken and been
    // told to wait, yet the count is 0.
    EXPECT_EQ(gate.waiting(), waiting) << name;
  }
}

TEST(ClientGate, SaysWhatItDoes) {
  // With room for one of each, the second arrival already closes the first.
  ClientGate gate({.served = 1, .waiting = 1, .grace = 10s});
  gate.arrive();
  EXPECT_EQ(gate.arrive().line,
            "[share] 1 connections have sent nothing yet; closing the oldest to make room");
  EXPECT_EQ(gate.time_out(2), "[share] closing connections that send nothing within 10 seconds");
  const Instant now;
  EXPECT_TRUE(gate.speak(gate.arrive().id, now, now).served);
  // This newcomer spoke 10s ago, so its wait is over, while the client being served was carried
  // only at `now` and is still within its grace. Nobody can be closed, so the newcomer is refused.
  EXPECT_EQ(gate.speak(gate.arrive().id, now - 10s, now).line,
            "[share] 1 clients are being served; refusing more");
  // Ten seconds later the same client has reached the end of its grace without signing in, so it
  // is closed in favour of the newcomer.
  EXPECT_EQ(gate.speak(gate.arrive().id, now + 10s, now + 10s).line,
            "[share] 1 clients are being served; closing the longest idle that has not signed in "
            "to make room");
}

}  // namespace
}  // namespace tavrin::share
