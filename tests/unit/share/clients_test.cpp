#include "share/clients.h"

#include <sstream>

#include "support/support.h"

namespace tavrin::share {
namespace {

/// Plays "arrive", "speak <id>", "time out <id>" and "leave <id>", and tells what came of each.
std::string play(ClientGate& gate, std::string_view action) {
  std::istringstream words{std::string(action)};
  std::string verb;
  words >> verb;
  const auto with_line = [](const std::optional<std::string>& line) {
    return line ? " with a line" : "";
  };
  if (verb == "arrive") {
    const ClientGate::Arrival arrival = gate.arrive();
    return fmt::format("{}{}{}", arrival.id,
                       arrival.closed ? fmt::format(" closes {}", *arrival.closed) : "",
                       with_line(arrival.line));
  }
  ClientGate::Id id = 0;
  if (verb == "time") words >> verb;
  words >> id;
  if (verb == "speak") {
    const ClientGate::Verdict verdict = gate.speak(id);
    return fmt::format("{}{}", verdict.served ? "served" : "refused", with_line(verdict.line));
  }
  if (verb == "out") return fmt::format("closed{}", with_line(gate.time_out(id)));
  gate.leave(id);
  return "left";
}

TEST(ClientGate, ServesOnlyWhoSpeaksWithinItsBoundsAndSaysSoOncePerRun) {
  struct Case {
    std::string_view name;
    std::vector<std::string_view> actions;
    std::vector<std::string> outcomes;
    std::size_t served;
    std::size_t waiting;
  };
  const Case cases[] = {
      {"the oldest silent one makes room",
       {"arrive", "arrive", "arrive", "arrive", "arrive", "speak 5", "arrive", "arrive"},
       {"1", "2", "3", "4 closes 1 with a line", "5 closes 2", "served", "6",
        "7 closes 3 with a line"},
       1,
       3},
      {"a full house refuses",
       {"arrive", "arrive", "arrive", "speak 1", "speak 2", "speak 3", "arrive", "speak 4",
        "leave 1", "arrive", "speak 5", "arrive", "speak 6"},
       {"1", "2", "3", "served", "served", "refused with a line", "4", "refused", "left", "5",
        "served", "6", "refused with a line"},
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
    ClientGate gate({.served = 2, .waiting = 3, .grace = 10s});
    std::vector<std::string> seen;
    for (const std::string_view action : actions) seen.push_back(play(gate, action));
    EXPECT_EQ(seen, outcomes) << name;
    EXPECT_EQ(gate.served(), served) << name;
    EXPECT_EQ(gate.waiting(), waiting) << name;
  }
}

TEST(ClientGate, SaysWhatItDoes) {
  ClientGate gate({.served = 1, .waiting = 1, .grace = 10s});
  gate.arrive();
  EXPECT_EQ(gate.arrive().line,
            "[share] 1 connections have sent nothing yet; closing the oldest to make room");
  EXPECT_EQ(gate.time_out(2), "[share] closing connections that send nothing within 10 seconds");
  EXPECT_TRUE(gate.speak(gate.arrive().id).served);
  EXPECT_EQ(gate.speak(gate.arrive().id).line, "[share] 1 clients are being served; refusing more");
}

}  // namespace
}  // namespace tavrin::share
