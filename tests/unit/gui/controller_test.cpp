/*
 * Drives the tray's Controller with no real window, child process or clock. The fixture is also
 * the Host: the controller calls it for effects, which it notes as strings in order, and the tests
 * feed back probe results, runner events and user actions. Taking the notes empties them, so an
 * expectation covers only what happened since the last one. Answers carry the id handed out when
 * the run started, by which the controller tells a current run from an abandoned one.
 */
#include "gui/menubar/controller.h"

#include <map>

#include <fmt/ranges.h>
#include <gmock/gmock.h>

#include "base/error.h"
#include "gui/menubar/tray_look.h"
#include "gui/models.h"

namespace tavrin::gui {
namespace {

using enum MenubarState;
using enum WindowAction::Kind;
using test::status_in;
using testing::Contains;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using testing::Not;
using testing::StartsWith;

/// A host that writes down the effects, and a clock that the test moves.
class Tray : public testing::Test, public Host {
 protected:
  Instant now() const override { return Instant(elapsed); }
  // `slept` moves the wall clock alone, so a gap that opens between the two clocks stands for time
  // asleep.
  WallTime wall_now() const override { return WallTime(elapsed + slept); }
  Enrollment enrollment() const override { return enrolled; }
  bool sandbox_was_left_running() const override { return left_running; }
  bool take_wizard_handoff() override { return std::exchange(handoff, false); }

  RunId start_child(RunnerOp op, std::vector<std::string> args) override {
    // Keeps the newest id of each operation, which say() and end() then answer for.
    return runs[op] = note(fmt::to_string(fmt::join(args, " ")));
  }
  void stop_child(RunnerOp op) override { note(fmt::format("stop {}", op_name(op))); }
  RunId start_probe() override { return probe = note("probe"); }
  // Leaves no note, so Codex checks do not show up among the expected effects; tests look at the
  // counter instead.
  RunId start_codex_check() override { return ++codex_checks; }
  void start_unmount() override { note("unmount"); }
  // The id that note() returns is at least 1 and so converts to true. With logging off nothing is
  // noted.
  bool start_export() override { return logging && note("export"); }
  void open_window(std::vector<std::string> args) override { may_fail("window " + args.back()); }
  void open_console() override { may_fail("console"); }
  void toggle_start_at_login() override { may_fail("toggle"); }
  void show_window() override { note("show"); }
  void minimize_window() override { note("minimize"); }
  void quit() override { note("quit"); }

  RunId note(std::string effect) {
    effects_.push_back(std::move(effect));
    return ++last_run_;
  }

  void may_fail(std::string effect) {
    // Throws before the note is made, so an effect that failed leaves no trace.
    if (failing) throw tavrin::Error("denied");
    note(std::move(effect));
  }

  std::vector<std::string> effects() { return std::exchange(effects_, {}); }

  // The tick has to come first: it starts the probe whose id the answer carries. The effects of
  // both are thrown away.
  void start_in(StatusSnapshot status) {
    tray.tick();
    answer(std::move(status));
    effects();
  }

  void answer(StatusSnapshot status) { tray.on_probe_result(probe, std::move(status)); }
  void user(WindowAction::Kind kind) { tray.perform({kind}); }
  void say(RunnerOp op, std::string line) {
    tray.on_runner_event({op, runs[op], RunnerEvent::Output{line}});
  }
  void end(RunnerOp op, int code) {
    tray.on_runner_event({op, runs[op], RunnerEvent::Exited{code}});
  }

  // Ticks once for each second, so the controller sees no jump in time. A time of zero does not
  // tick at all.
  void pass(std::chrono::seconds time) {
    for (; time > 0s; time -= 1s) {
      elapsed += 1s;
      tray.tick();
    }
  }

  /// None within ten minutes is -1.
  int seconds_until_probe() {
    // A new probe shows by its changed id; the notes stay untouched for the test to check.
    const RunId before = probe;
    for (int seconds = 1; seconds <= 600; ++seconds) {
      pass(1s);
      if (probe != before) return seconds;
    }
    return -1;
  }

  Controller tray{*this, false};
  std::chrono::milliseconds elapsed{};
  std::chrono::milliseconds slept{};
  Enrollment enrolled = Enrollment::Certificate;
  bool left_running = false;
  bool handoff = false;
  bool logging = true;
  bool failing = false;
  std::map<RunnerOp, RunId> runs;
  RunId probe = 0;
  RunId codex_checks = 0;

 private:
  std::vector<std::string> effects_;
  RunId last_run_ = 0;
};

TEST_F(Tray, StartsEachServiceOnceAndKeepsThePasswordUntilTheyStop) {
  tray.tick();
  answer(status_in(SandboxRunning));
  const auto started = effects();
  ASSERT_THAT(started, ElementsAre("probe", "bridge", StartsWith("share --password ")));

  end(RunnerOp::Share, 1);
  pass(2s);
  answer(status_in(SandboxRunning));
  // Only the share had ended, so the bridge is not started again. started[2] is the whole command
  // with its password, which the restart must repeat.
  EXPECT_THAT(effects(), ElementsAre("probe", started[2]));

  user(StopSandbox);
  EXPECT_THAT(effects(), ElementsAre("unmount", "stop Bridge", "stop Share", "down"));
  end(RunnerOp::Action, 0);
  answer(status_in(SandboxRunning));
  // The stop has ended the old password's use, so the share's command now differs.
  EXPECT_THAT(effects(), ElementsAre("probe", "bridge", Not(started[2])));
}

TEST_F(Tray, BacksOffUntilAServiceHasRunForAMinute) {
  start_in(status_in(SandboxRunning));
  // Failures in a row wait 2, 5, 15, 30, 60 and then 300 seconds, where it stays. A run of 59
  // seconds still counts as a failure in that row, while one of 60 seconds starts it again at 2.
  const std::pair<std::chrono::seconds, int> runs_and_waits[] = {
      {10s, 2}, {10s, 5}, {10s, 15}, {59s, 30}, {1s, 60}, {1s, 300}, {1s, 300}, {60s, 2}, {1s, 5}};
  for (const auto& [run, wait] : runs_and_waits) {
    pass(run);
    end(RunnerOp::Bridge, 1);
    EXPECT_EQ(tray.model().bridge_link, LinkState::Down);
    EXPECT_EQ(seconds_until_probe(), wait);
    answer(status_in(SandboxRunning));
    EXPECT_THAT(effects(), ElementsAre("probe", "bridge"));
  }
  end(RunnerOp::Bridge, 1);
  seconds_until_probe();
  answer(status_in(SandboxStopped));
  // With the sandbox stopped there is no service to bring back, so ten minutes pass without a
  // probe.
  EXPECT_EQ(seconds_until_probe(), -1);
}

TEST_F(Tray, RetriesAFailedProbeQuicklyOnlyInItsFirstMinute) {
  start_in(status_in(MenubarState::Error));
  std::vector<int> waits;
  while (elapsed < 10min) {
    waits.push_back(seconds_until_probe());
    answer(status_in(MenubarState::Error));
    // The time is read after the wait, so the wait that crosses the first minute is not held to
    // the limit.
    if (elapsed < 1min) EXPECT_LE(waits.back(), 3);
  }
  EXPECT_EQ(waits.back(), 300);
}

TEST_F(Tray, TheBridgesLinkEndsAnErrorAtOnce) {
  start_in(status_in(SandboxRunning));
  // Blanks around and between the words do not matter, but the state must match as a word: "upset"
  // is not "up" and leaves the link down.
  say(RunnerOp::Bridge, "  [bridge] link  down ");
  say(RunnerOp::Bridge, "[bridge] link upset");
  EXPECT_EQ(tray.model().bridge_link, LinkState::Down);
  user(TryAgain);
  answer(status_in(MenubarState::Error));
  EXPECT_EQ(seconds_until_probe(), 2);
  answer(status_in(MenubarState::Error));
  effects();
  // The next retry is still seconds away and no time passes here, so the probe comes from the link
  // alone.
  say(RunnerOp::Bridge, "[bridge] link up");
  EXPECT_THAT(effects(), ElementsAre("probe"));
  EXPECT_EQ(tray.model().status.state, Loading);
}

TEST_F(Tray, NoProbeFromBeforeASwitchStartsTheServices) {
  start_in(status_in(SandboxRunning));
  tray.on_focus(true);
  tray.perform({ChooseSandbox, "--clear"});
  // This probe began before the switch. Its answer says that the sandbox runs, yet no service may
  // start on it.
  answer(status_in(SandboxRunning));
  EXPECT_THAT(effects(),
              ElementsAre("probe", "unmount", "stop Bridge", "stop Share", "bless -- --clear"));

  tray.on_icon_pressed();
  answer(status_in(SandboxRunning));
  tray.on_icon_pressed();
  // The id of a probe that began while the switch was still running. The end of the action starts
  // a newer one, so the answer to this one is dropped.
  const RunId stale = probe;
  end(RunnerOp::Bridge, 1);
  end(RunnerOp::Action, 0);
  tray.on_probe_result(stale, status_in(SandboxRunning));
  EXPECT_THAT(effects(), ElementsAre("probe", "show", "probe", "show", "probe"));

  answer(status_in(SandboxRunning));
  EXPECT_THAT(effects(), Contains("bridge"));
}

TEST_F(Tray, ACancelledRunDoesNotDisturbTheResetAfterIt) {
  start_in(status_in(LoginExpired));
  user(SignIn);
  EXPECT_TRUE(tray.model().busy->hint);
  // Saved now because the reset puts its own id under the same operation.
  const RunId login = runs[RunnerOp::Action];
  user(CancelAction);
  user(ResetConnector);
  // The first use only asks for confirmation; the second starts the logout.
  user(ResetConnector);
  // The cancelled login ends only after the logout has begun. Without the check of its id, this
  // code 1 would pass for a failed logout and stop the reset.
  tray.on_runner_event({RunnerOp::Action, login, RunnerEvent::Exited{1}});
  EXPECT_THAT(effects(),
              ElementsAre("login", "stop Action", "stop Bridge", "stop Share", "logout"));

  enrolled = Enrollment::SignedOut;
  end(RunnerOp::Action, 0);
  // Gaining focus starts no probe while the reset is busy, as the effects below show.
  tray.on_focus(true);
  EXPECT_EQ(tray.model().busy->label, "Removing setup…");
  enrolled = Enrollment::None;
  end(RunnerOp::Action, 0);
  EXPECT_THAT(effects(), ElementsAre("unenroll", "minimize"));
  EXPECT_EQ(tray.model().status.state, NotEnrolled);
  EXPECT_EQ(tray.model().notice, std::nullopt);
}

TEST_F(Tray, AFailedActionShowsItsLastLineAndDropsItsFollowUp) {
  start_in(status_in(NoSandbox));
  user(ResetConnector);
  user(ResetConnector);
  effects();
  // The last line is blank, so the notice falls back to the one before it.
  for (const char* line : {"$ tavrin logout", "error: no", " "}) say(RunnerOp::Action, line);
  end(RunnerOp::Action, 1);
  EXPECT_EQ(tray.model().notice, "error: no");
  // After the failed logout there is no "unenroll", only a probe for the current state.
  EXPECT_THAT(effects(), ElementsAre("probe"));
}

TEST_F(Tray, DestroyingTakesTwoUsesInARow) {
  start_in(status_in(SandboxStopped));
  tray.on_focus(true);
  user(DestroySandbox);
  // Another action in between, or the loss of focus below, drops the pending confirmation. Each of
  // the first three uses therefore counts as a first one.
  user(ResetConnector);
  user(DestroySandbox);
  tray.on_focus(false);
  user(DestroySandbox);
  EXPECT_THAT(effects(), ElementsAre("probe"));
  user(DestroySandbox);
  EXPECT_THAT(effects(), Contains("destroy --yes"));
}

TEST_F(Tray, TheOnlyCandidateOfAGatewayIsBlessedOnceAndOnlyWhenIdle) {
  StatusSnapshot one = status_in(NeedsBless);
  one.gateway = true;
  start_in(one);
  EXPECT_FALSE(tray.model().busy);

  one.candidates.resize(1);
  user(SignIn);
  tray.on_focus(true);
  // A single candidate would be blessed now, but the sign-in is still running.
  answer(one);
  EXPECT_THAT(effects(), ElementsAre("login", "probe"));
  // Cancelling makes the tray idle, and the candidate is blessed at once. The end() below
  // therefore reports the blessing as failed, and the same candidate in the next answer is not
  // tried again.
  user(CancelAction);
  end(RunnerOp::Action, 1);
  answer(one);
  EXPECT_THAT(effects(), ElementsAre("stop Action", "bless payments-api", "probe"));
}

TEST_F(Tray, CodexIsCheckedAgainForEachSandboxThatComesToRun) {
  start_in(status_in(SandboxStopped));
  tray.on_focus(true);
  const RunId while_stopped = codex_checks;
  answer(status_in(SandboxRunning));
  // An answer with the id from before the sandbox ran says nothing about this sandbox, so the
  // state stays at Checking.
  tray.on_codex_result(while_stopped, CodexState::SignedOut);
  EXPECT_EQ(tray.model().codex_state, CodexState::Checking);
  tray.on_codex_result(codex_checks, CodexState::SignedIn);

  StatusSnapshot status = status_in(SandboxRunning);
  // "id-1" is the container already checked and keeps its verdict; "id-2" is another one and
  // starts over.
  for (const auto& [id, expected] :
       {std::pair("id-1", CodexState::SignedIn), {"id-2", CodexState::Checking}}) {
    status.container_id = id;
    user(TryAgain);
    answer(status);
    EXPECT_EQ(tray.model().codex_state, expected);
  }
}

TEST_F(Tray, OneCodexCheckRunsAtATimeAndATimeOutStaysShown) {
  start_in(status_in(SandboxRunning));
  const RunId first = codex_checks;
  // The first check has not answered yet, so neither the presses nor the focus start a second.
  for (int press = 0; press < 10; ++press) tray.on_icon_pressed();
  tray.on_focus(true);
  EXPECT_EQ(codex_checks, first);

  tray.on_codex_result(first, CodexState::TimedOut);
  EXPECT_EQ(tray.model().codex_state, CodexState::TimedOut);
  tray.on_icon_pressed();
  EXPECT_EQ(codex_checks, first + 1);
}

TEST_F(Tray, TheSignInCountsDownAndEndsWithoutAProbe) {
  StatusSnapshot status = status_in(SandboxRunning);
  status.cert_valid_to = wall_now() + 150s;
  start_in(status);
  say(RunnerOp::Bridge, "[bridge] link up");
  std::vector<std::string> tooltips;
  // Of the 150 seconds, 150, 90, 30, 1 and 0 are left after the steps. Minutes are rounded down,
  // so 150 reads as 2m and 90 as 1m.
  for (const auto step : {0s, 60s, 60s, 29s, 1s}) {
    pass(step);
    tooltips.push_back(tray_look(tray.model())->tooltip);
  }
  EXPECT_THAT(tooltips, ElementsAre(EndsWith("re-auth in 2m"), EndsWith("re-auth in 1m"),
                                    EndsWith("re-auth in <1m"), EndsWith("re-auth in <1m"),
                                    EndsWith("sign-in expired")));
  EXPECT_EQ(tray.model().time_left, std::nullopt);
  EXPECT_THAT(effects(), IsEmpty());
}

TEST_F(Tray, ASandboxLeftRunningIsStartedOnce) {
  left_running = true;
  start_in(status_in(MenubarState::Error));
  seconds_until_probe();
  answer(status_in(SandboxStopped));
  // The failed start is not repeated, though the next answer again says stopped.
  end(RunnerOp::Action, 1);
  answer(status_in(SandboxStopped));
  EXPECT_THAT(effects(), ElementsAre("probe", "up", "probe"));
}

TEST_F(Tray, WakingFromSleepAbandonsTheProbe) {
  tray.tick();
  const RunId before = probe;
  // What counts is the jump since the last tick: 19.9 seconds forward or an hour back changes
  // nothing, but 20 seconds forward starts a new probe. The old probe's answer is then ignored, so
  // no service starts.
  for (const auto jump : {19'900ms, -3'600'000ms, 20'000ms}) {
    EXPECT_EQ(probe, before);
    slept += jump;
    tray.tick();
  }
  tray.on_probe_result(before, status_in(SandboxRunning));
  EXPECT_THAT(effects(), ElementsAre("probe", "probe"));
}

TEST_F(Tray, WithoutEnrollmentItLeadsToTheWizardAndBack) {
  enrolled = Enrollment::None;
  pass(5s);
  tray.on_focus(true);
  tray.on_icon_pressed();
  EXPECT_THAT(effects(), ElementsAre("window wizard", "window wizard"));
  // With `true` as its second argument a controller does not open the wizard by itself.
  Controller(*this, true).tick();
  EXPECT_THAT(effects(), IsEmpty());

  enrolled = Enrollment::Key;
  // The handoff is taken once, and brings up the window along with the first probe.
  handoff = true;
  tray.tick();
  EXPECT_THAT(effects(), ElementsAre("probe", "show"));
  EXPECT_EQ(tray.model().status.state, Loading);
}

TEST_F(Tray, FilesOpenOnlyOnceTheShareHasNamedItsUser) {
  user(BrowseFiles);
  EXPECT_EQ(tray.model().notice, "share isn't ready yet — reopen the menu");
  start_in(status_in(SandboxRunning));
  say(RunnerOp::Share, " [share] ready user=a");
  // The empty first user= is not made up for by the second, so the share still counts as starting.
  say(RunnerOp::Share, "[share] ready user= user=b");
  user(BrowseFiles);
  EXPECT_EQ(tray.model().notice, "the file share is still starting — try again in a moment");
  say(RunnerOp::Share, "[share] ready port=1445 user=dev");
  user(BrowseFiles);
  // The end of a mount starts no probe, unlike that of other actions.
  end(RunnerOp::Action, 0);
  EXPECT_THAT(effects(), ElementsAre(testing::AllOf(StartsWith("mount --password "),
                                                    testing::EndsWith(" --user dev"))));
}

TEST_F(Tray, OneExportRunsAtATime) {
  tray.on_menu(MenuAction::ExportLogs);
  tray.on_menu(MenuAction::ExportLogs);
  EXPECT_EQ(tray.model().notice, "an export is already running");
  tray.on_export_end(std::nullopt);
  EXPECT_EQ(tray.model().notice, std::nullopt);
  logging = false;
  tray.on_menu(MenuAction::ExportLogs);
  EXPECT_EQ(tray.model().notice, "logging is off, so there is nothing to export");
  EXPECT_THAT(effects(), ElementsAre("export"));
}

TEST_F(Tray, WhatCannotBeOpenedBecomesANotice) {
  failing = true;
  user(OpenCodexConnected);
  EXPECT_EQ(tray.model().notice, "launch setup-codex --in-codex: denied");
  user(ProvisionInConsole);
  EXPECT_EQ(tray.model().notice, "open Vorandel Console: denied");
  tray.on_menu(MenuAction::ToggleStartAtLogin);
  EXPECT_EQ(tray.model().notice, "start at login: denied");
}

TEST_F(Tray, ClosingMinimizesAndQuittingUnmountsFirst) {
  start_in(status_in(SandboxRunning));
  tray.on_menu(MenuAction::QuitRequested);
  // Closing the window also withdraws the open question whether to quit.
  tray.on_close_request();
  EXPECT_FALSE(tray.model().quit_requested);
  user(Quit);
  // The unmount comes before the share stops, while the share can still answer it.
  EXPECT_THAT(effects(),
              ElementsAre("show", "minimize", "unmount", "stop Bridge", "stop Share", "quit"));
}

}  // namespace
}  // namespace tavrin::gui
