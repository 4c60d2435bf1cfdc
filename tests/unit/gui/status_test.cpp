/*
 * Checks how the tray turns a status report into a state, an error text and an icon. Reports are
 * parsed against a fixed clock, and one table sends the same report through the command's writer,
 * its reader and the tray's reader, so that the two sides cannot drift apart. The job tests start
 * real children in place of the command and judge them by output, exit code, failure to spawn or
 * silence. The rest covers the tooltip, the pixels of the icon and the wording of the time left.
 */
#include "gui/menubar/status.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "gui/menubar/jobs.h"
#include "gui/menubar/labels.h"
#include "gui/menubar/tray_look.h"
#include "gui/models.h"
#include "platform/files.h"
#include "sandbox/status_report.h"
#include "support/support.h"

namespace tavrin::gui {
namespace {

using enum MenubarState;

// The clock stands at 12:00 UTC, which the certificate times in the tests below are chosen around.
StatusSnapshot read(std::string_view report) {
  return read_status_report(parse_json(report), *parse_rfc3339("2025-03-01T12:00:00Z"));
}

// The arguments that a job asks for are ignored; the child gets these instead. The captures are
// copies, so the spawner may outlive the call.
Spawner running(Arguments args, std::string input = "") {
  return [=](const Arguments&) {
    return ChildCommand{
        {.program = test::child_program(), .args = args, .input = platform::Stdio::Pipe},
        Secret(input)};
  };
}

TEST(Status, EachReportHasItsState) {
  // A true "present" outweighs the outcome, but the string "true" does not count as true. With a
  // gateway, "not_present" means that the gateway is missing unless can_create is true. A
  // malformed candidates field does no harm, and an unknown outcome is an error.
  const std::pair<const char*, std::string_view> cases[] = {
      {R"({"present":true,"state":"running"})", "sandbox-running"},
      {R"({"present":true,"state":"paused","outcome":"not_enrolled"})", "sandbox-stopped"},
      {R"({"present":"true","outcome":"not_enrolled"})", "not-enrolled"},
      {R"({"outcome":"not_logged_in"})", "not-logged-in"},
      {R"({"outcome":"cert_expired"})", "login-expired"},
      {R"({"outcome":"session_expired"})", "login-expired"},
      {R"({"outcome":"not_present"})", "no-sandbox"},
      {R"({"outcome":"not_present","gateway":true})", "no-workspace-gateway"},
      {R"({"outcome":"not_present","gateway":true,"can_create":true})", "no-sandbox"},
      {R"({"outcome":"needs_bless","candidates":7})", "needs-bless"},
      {R"({"outcome":"verb_disabled"})", "error"},
  };
  for (const auto& [report, slug] : cases)
    EXPECT_EQ(state_slug(read(report).state), slug) << report;
  EXPECT_EQ(read("[1]").error, "unexpected status output (no outcome)");
}

TEST(Status, KeepsWhatIsWellFormed) {
  // A field of the wrong type is dropped without spoiling the rest. Of the three entries, the
  // first lacks a name and the second is a number, so "b" alone remains. 14:30 at +01:00 is 13:30
  // UTC, still ahead of the clock.
  const StatusSnapshot status = read(R"({"present":true,"principal":7,"can_stop":false,
      "cert":{"valid_to":"2025-03-01T14:30:00+01:00"},
      "candidates":[{"selector":"a","state":"x"},3,{"selector":"b","name":"n","state":"x"}]})");
  EXPECT_EQ(status.cert_valid_to, *parse_rfc3339("2025-03-01T13:30:00Z"));
  EXPECT_EQ(status.principal, std::nullopt);
  // can_start and can_destroy are absent from the report, so this also fixes their defaults: true
  // and false.
  EXPECT_TRUE(status.can_start && !status.can_stop && !status.can_destroy);
  ASSERT_EQ(status.candidates.size(), 1);
  EXPECT_EQ(status.candidates[0].selector, "b");
  // This end equals the clock's 12:00 exactly and is not reported as a time to come.
  EXPECT_EQ(read(R"({"cert":{"valid_to":"2025-03-01T12:00:00Z"}})").cert_valid_to, std::nullopt);
}

// The report's writer and the tray's reader, joined: what `status --json` prints for each outcome,
// word for word, and what the tray makes of it.
TEST(Status, WhatTheCommandWritesTheTrayReads) {
  using sandbox::StatusOutcome;
  const sandbox::StatusCandidate candidate{.selector = "work",
                                           .container_id = "c1",
                                           .name = "work",
                                           .state = "running",
                                           .image = "dev:1",
                                           .tavrin_created = true};
  // The expected texts are compared character by character, so their keys must stand in
  // alphabetical order, as the writer puts them.
  const std::string candidate_json =
      R"({"container_id":"c1","image":"dev:1","name":"work","selector":"work","state":"running","tavrin_created":true})";
  const struct {
    sandbox::StatusReport report;
    std::string json;
    std::string_view slug;
  } cases[] = {
      {{.outcome = StatusOutcome::NotEnrolled, .autostart = true, .config_toml = "/p/config.toml"},
       R"({"autostart":true,"config_toml":"/p/config.toml","gateway":false,"outcome":"not_enrolled"})",
       "not-enrolled"},
      {{.outcome = StatusOutcome::NotLoggedIn, .gateway = true},
       R"({"autostart":false,"cert_path":null,"gateway":true,"outcome":"not_logged_in"})",
       "not-logged-in"},
      {{.outcome = StatusOutcome::CertExpired, .cert_path = "/p/cert"},
       R"({"autostart":false,"cert":null,"cert_path":"/p/cert","gateway":false,"outcome":"cert_expired"})",
       "login-expired"},
      {{.outcome = StatusOutcome::SessionExpired, .gateway = true, .refusal = "gone"},
       R"({"autostart":false,"gateway":true,"outcome":"session_expired","refusal":"gone"})",
       "login-expired"},
      {{.outcome = StatusOutcome::NeedsBless,
        .principal = "alice",
        .can_create = false,
        .candidates = {candidate}},
       R"({"autostart":false,"can_create":false,"candidates":[)" + candidate_json +
           R"(],"gateway":false,"outcome":"needs_bless","principal":"alice"})",
       "needs-bless"},
      {{.outcome = StatusOutcome::NotPresent,
        .gateway = true,
        .principal = "a",
        .can_create = false},
       R"({"autostart":false,"can_create":false,"cert":null,"gateway":true,"outcome":"not_present","principal":"a"})",
       "no-workspace-gateway"},
      {{.outcome = StatusOutcome::Present,
        .principal = "a",
        .can_create = true,
        .candidates = {candidate},
        .container_id = "c1",
        .container_name = "work",
        .state = "running",
        .can_stop = false},
       R"({"autostart":false,"can_create":true,"can_destroy":false,"can_start":true,"can_stop":false,"candidates":[)" +
           candidate_json +
           R"(],"cert":null,"container_id":"c1","container_name":"work","gateway":false,"present":true,"principal":"a","state":"running"})",
       "sandbox-running"},
  };
  for (const auto& [report, json, slug] : cases) {
    const Json written = sandbox::status_report_json(report);
    EXPECT_EQ(to_compact_json(written), json);
    // Reading back must give an equal report, so a field that is written but not read, or the
    // reverse, shows up here.
    EXPECT_EQ(sandbox::read_status_report(written), report) << json;
    EXPECT_EQ(state_slug(read(json).state), slug) << json;
  }

  // The certificate runs from 10:00 to 14:00, around the clock's 12:00, so the tray keeps its end.
  // The table above has no report with certificate times.
  const WallTime from = *parse_rfc3339("2025-03-01T10:00:00Z");
  const sandbox::StatusReport expiring{.outcome = StatusOutcome::NotPresent,
                                       .cert = sandbox::CertTimes{from, from + 4h},
                                       .principal = "a",
                                       .can_create = true};
  const Json written = sandbox::status_report_json(expiring);
  EXPECT_EQ(sandbox::read_status_report(written), expiring);
  EXPECT_EQ(read(to_compact_json(written)).cert_valid_to, from + 4h);
}

TEST(Status, AFailureIsExplainedByItsMostTellingLine) {
  // The last error line wins over earlier ones and over the cause below it, but the access-token
  // line wins even over a later error. Without either, the first line that is not blank is used,
  // and blank output gives a fixed sentence. Colours and the bracketed prefix are removed.
  const std::pair<const char*, const char*> cases[] = {
      {" \r\n", "could not reach Vorandel"},
      {"\n[tavrin] first\nsecond", "first"},
      {"principal: alice\nerror: early\n\x1b[31merror: late\x1b[0m\n  caused by: x", "error: late"},
      {"hello\nerror reading config: bad", "error reading config: bad"},
      {"error: a\n[identity] gateway access-token resolution failed: b\nerror: c",
       "gateway access-token resolution failed: b"},
  };
  for (const auto& [output, detail] : cases) EXPECT_EQ(failure_detail(output), detail);
}

ASYNC_IO_TEST(Jobs, ReadTheirChildren) {
  const async::Event stopping;
  // The blanks around the report show that the output need not be bare JSON.
  const std::string report = R"( {"outcome":"needs_bless"} )";
  EXPECT_EQ((co_await probe_status(running({"cat"}, report), stopping)).state, NeedsBless);
  // The child says "bye" before it exits with 1, and that output becomes the error.
  EXPECT_EQ((co_await probe_status(running({"exit", "1"}), stopping)).error, "bye");
  EXPECT_EQ(co_await check_codex(running({"exit", "0"}), stopping), CodexState::SignedIn);
  EXPECT_EQ(co_await check_codex(running({"exit", "1"}), stopping), CodexState::SignedOut);

  const Spawner missing = [](const Arguments&) { return ChildCommand{{.program = "no-such"}, {}}; };
  EXPECT_TRUE(
      (co_await probe_status(missing, stopping)).error.starts_with("run `tavrin status`: "));
  EXPECT_EQ(co_await check_codex(missing, stopping), CodexState::CheckFailed);
}

ASYNC_TEST(Jobs, HungChildrenAreGivenUp) {
  const test::TempDir folder;
  // The lock is held through both calls, and its path is what the hanging children are given. It
  // is declared after the folder, so it is released before the folder goes.
  const platform::FileLock held(folder / "lock");
  const async::Event stopping;
  const StatusSnapshot status =
      co_await probe_status(running({"hold", (folder / "lock").string()}), stopping);
  EXPECT_TRUE(
      status.error.starts_with("no response from `tavrin status` after 45s — if a keychain"));
  EXPECT_EQ(co_await check_codex(running({"hold", (folder / "lock").string()}), stopping),
            CodexState::TimedOut);
}

TEST(TrayLook, WarnsOfALostLinkBeforeAnEndingSignIn) {
  WindowModel model = test::model_in(SandboxRunning);
  model.time_left = 1h;
  EXPECT_EQ(tray_look(model),
            TrayLook(TrayIconVariant::Connected, "Vorandel Connector — connected"));
  // One second below the hour starts the warning, and 3599 s is 59 whole minutes.
  model.time_left = 3599s;
  EXPECT_EQ(tray_look(model),
            TrayLook(TrayIconVariant::Attention, "Vorandel Connector — re-auth in 59m"));
  // time_left is still 3599 s here, so the lost link is what takes precedence.
  model.bridge_link = LinkState::Down;
  EXPECT_EQ(tray_look(model)->tooltip, "Vorandel Connector — reconnecting…");
  EXPECT_EQ(tray_look(test::model_in(Loading)), std::nullopt);
}

TEST(TrayLook, TheDotSitsInTheCornerOverTheMark) {
  const Bitmap mark = decode_picture(Picture::TrayMark);
  const Bitmap icon = render_tray_icon(TrayIconVariant::Error);
  ASSERT_EQ(std::pair(icon.width, icon.height), std::pair(18, 20));
  // The dot's radius is 3.24 px, and its centre as far from the right and the bottom edge.
  EXPECT_EQ(icon.at(14, 16), (Colour{255, 59, 48}));
  // The dot's centre is at (14.76, 16.76), as 18 - 3.24 and 20 - 3.24. These two pixels touch the
  // right and the bottom edge, where the dot may be blended, so their red is given a margin.
  EXPECT_GT(icon.at(17, 16).red, 240);
  EXPECT_GT(icon.at(14, 19).red, 240);
  // The middle of this pixel is 2.74 px from the dot's centre both ways, about 3.87 px in all and
  // so beyond the radius: the mark shows through in the corner.
  EXPECT_EQ(icon.at(17, 19), (Colour{2, 106, 252, mark.at(17, 19).alpha}));
  EXPECT_EQ(icon.at(10, 16), (Colour{2, 106, 252, mark.at(10, 16).alpha}));
  EXPECT_EQ(render_tray_icon(TrayIconVariant::Idle).at(14, 16), (Colour{142, 142, 147}));
}

TEST(TrayLook, TimeLeftIsInWholeMinutes) {
  // Anything under a minute, even a time long past, reads "<1m". Zero minutes are left out, and
  // hours are not turned into days: 90,000 s is 25h.
  const std::pair<int, const char*> cases[] = {{-4000, "<1m"}, {59, "<1m"},     {60, "1m"},
                                               {3600, "1h"},   {3660, "1h 1m"}, {90'000, "25h"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(format_time_left(seconds * 1s), text);
}

}  // namespace
}  // namespace tavrin::gui
