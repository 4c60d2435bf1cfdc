/*
 * Plays the two connection windows through the rig, with a host that notes commands and links
 * instead of running or opening them. The tests feed in output lines and exits as if a command had
 * produced them, then click what is shown. Success takes both a marker on the right stream and a
 * good exit.
 */
#include "gui/connect_claude/claude_window.h"
#include "gui/rig.h"
#include "gui/setup_codex/flow.h"
#include "gui/setup_codex/panes.h"
#include "support/support.h"

namespace tavrin::gui {
namespace {

using Out = CodexTaskEvent::StdoutLine;
using Err = CodexTaskEvent::StderrLine;
using Events = std::vector<CodexTaskEvent::Any>;

constexpr CodexTaskEvent::Finished succeeded{true};
constexpr CodexTaskEvent::Finished failed{false};

// The order of members matters: the rig draws in its constructor and so needs a finished flow, and
// the flow is handed this host, whose lists stand before it. The rig's callback holds this, so the
// object must stay where it is.
struct Codex : CodexHost {
  explicit Codex(bool in_codex = false) : flow(*this, in_codex) {}

  void run(std::string command) override { commands.push_back(std::move(command)); }
  void bring_to_front() override { ++raised; }
  void open_link(std::string_view url) override { opened.emplace_back(url); }
  void open_codex_settings() override { throw Error("no handler"); }

  void receive(const Events& events) {
    // The whole batch is handled before one redraw, so screens between two events are not seen.
    for (const auto& event : events) flow.on_event(event);
    rig.update();
  }

  std::vector<std::string> commands;
  std::vector<std::string> opened;
  int raised = 0;
  CodexFlow flow;
  test::Rig rig{{tool_window_size}, [this](Ui& ui) {
                  if (const auto action = codex_ui(ui, flow.model())) flow.perform(*action);
                }};
};

TEST(ConnectCodex, AnInstallNeedsItsMarkerOnItsStreamAndExitZero) {
  constexpr auto unexplained = "Install exited without the expected success marker.";
  // In the third case the marker is on stderr, so it does not count and is shown as the last error
  // line that is not blank. In the fourth the install passes, but the logout after it has its text
  // on stdout.
  const std::pair<Events, std::string_view> cases[]{
      {{Out{"installed successfully"}, failed}, unexplained},
      {{succeeded}, unexplained},
      {{Err{"installed successfully"}, Err{"  "}, succeeded}, "installed successfully"},
      {{Out{"installed successfully"}, succeeded, Out{"Not logged in"}, succeeded}, unexplained},
  };
  Codex codex;
  for (const auto& [events, error] : cases) {
    codex.receive(events);
    EXPECT_TRUE(codex.rig.shows(error)) << error;
    codex.rig.click("Retry");
    // Even when the logout failed, Retry begins again with the install, so the next case starts
    // from the first step.
    EXPECT_EQ(codex.commands.back(), codex.commands.front());
    EXPECT_FALSE(codex.rig.shows("Retry"));
  }
}

TEST(ConnectCodex, TheSignInShowsItsOutputWithWebLinksOnlyAndIsRetriedAlone) {
  Codex codex;
  codex.receive({Out{"installed successfully"}, succeeded});
  EXPECT_EQ(codex.commands.back(), "codex logout");
  // The blank line does not count as output yet, so the waiting text stays.
  codex.receive({Err{"Successfully logged out"}, succeeded, Out{" "}});
  EXPECT_TRUE(codex.rig.shows("Starting sign-in…"));

  codex.receive({Out{"   https://a/b?c&d   more"}, Out{"file:///etc"}, Err{"noise"}});
  // The line is shown, but clicking it opens nothing: the list of opened links below holds the web
  // link alone.
  codex.rig.click("file:///etc");
  codex.rig.click("https://a/b?c&d");
  EXPECT_THAT(codex.opened, testing::ElementsAre("https://a/b?c&d"));
  EXPECT_FALSE(codex.rig.shows("noise"));

  codex.receive({failed});
  codex.rig.click("Retry");
  codex.receive({Out{"Successfully logged in"}, succeeded});
  EXPECT_TRUE(codex.rig.shows("Sign-in exited without the expected success marker."));
  codex.rig.click("Retry");
  EXPECT_EQ(codex.commands.back(), "codex login --device-auth");
  codex.receive({Err{"Successfully logged in"}, succeeded});
  EXPECT_TRUE(codex.rig.shows("Open Codex Settings"));
  // Three sign-in runs have ended, two in failure and one in success, which matches the count.
  EXPECT_EQ(codex.raised, 3);
}

TEST(ConnectCodex, AReturningUserSeesOnlyTheSteps) {
  Codex codex(true);
  codex.rig.click("Open Codex Settings");
  EXPECT_TRUE(codex.rig.shows("Couldn't open Codex: no handler"));
  // The error text takes up room, and the button must still fit into the window.
  EXPECT_LT(codex.rig.place_of("Close").bottom(), codex.rig.size().height);
  codex.rig.press({Key::Enter});
  EXPECT_TRUE(codex.rig.requests.close);
  EXPECT_TRUE(codex.commands.empty());
}

TEST(ConnectClaude, NoticesFollowTheClicksAndPassByThemselves) {
  ClaudeWindow window([] { throw Error("no handler"); });
  test::Rig rig({tool_window_size}, [&](Ui& ui) { window.draw(ui); });
  for (const auto* value : {"Vorandel Sandbox", "tavrin-59"}) {
    rig.click(value);
    EXPECT_EQ(rig.clipboard, value);
    // One notice at a time: the second click moves it to the other value's line.
    EXPECT_EQ(std::ranges::count(rig.texts(), "Copied"), 1);
    EXPECT_NEAR(rig.place_of("Copied").centre().y, rig.place_of(value).centre().y, 1);
  }
  rig.click("Open Claude Desktop");
  EXPECT_TRUE(rig.shows("Couldn't open Claude: no handler"));
  // A click already draws twice, 400 ms apart; a further 1400 ms outlasts the notices, and then no
  // more frames are asked for.
  rig.update(1400ms);
  EXPECT_FALSE(rig.shows("Copied") || rig.shows("Couldn't open Claude: no handler"));
  EXPECT_FALSE(rig.requests.animation);
}

}  // namespace
}  // namespace tavrin::gui
