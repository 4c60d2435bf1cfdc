/*
 * Walks the setup wizard from page to page by clicking and typing, over the real flow and form.
 * The host notes the job that the flow starts, and the test ends it with a message of its choice,
 * so no command runs. Two routes are covered, a browser sign-in and an SSH key, along with
 * removing an earlier enrollment. The last tests check the command lines, the failure texts and
 * the search for keys directly.
 */
#include "gui/rig.h"
#include "gui/wizard/flow.h"
#include "gui/wizard/keys.h"
#include "gui/wizard/pages/wizard_window.h"
#include "gui/wizard/workers.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::gui {
namespace {

using enum WizardPage;
using Commands = std::vector<CommandLine>;

/// The real pages over the real flow. Jobs are only noted: the test says how each ends.
struct Wizard : WizardHost {
  explicit Wizard(std::vector<Path> keys = {"/k/deploy", "/k/id_ed25519"})
      : flow(*this, std::move(keys)) {}

  Enrollment enrollment() const override { return enrolled; }
  // A new job replaces the noted one, so a test looks at it before it goes on.
  void start(WizardJob::Any started) override { job = std::move(started); }
  bool starts_at_login() const override { return login_item; }
  void bring_to_front() override { ++raised; }
  void close() override { closed = true; }
  void open_link(std::string_view url) override { opened = url; }

  void set_start_at_login(bool on) override {
    if (broken) throw Error("access denied");
    login_item = on;
  }

  // Counted before it may throw, so handoffs is the number of attempts.
  void write_handoff() override {
    ++handoffs;
    if (broken) throw Error("disk full");
  }

  // An empty browsed stands for a dialog closed without a choice.
  std::optional<Path> browse_for_key() override {
    if (broken) throw Error("no dialog");
    return browsed;
  }

  void click(std::initializer_list<std::string_view> texts) {
    for (const std::string_view text : texts) rig.click(text);
  }

  void end(const WorkerMsg::Any& message = WorkerMsg::Succeeded{}) {
    flow.on_message(message);
    rig.update();
  }

  WizardPage page() const { return flow.model().page; }
  // std::get throws if the noted job is of another kind, so this also checks that commands were
  // started.
  Commands commands() const { return std::get<WizardJob::CommandChain>(job).commands; }

  Enrollment enrolled = Enrollment::None;
  WizardJob::Any job;
  std::optional<Path> browsed;
  std::string opened;
  int raised = 0;
  int handoffs = 0;
  bool login_item = false;
  bool broken = false;
  bool closed = false;
  WizardFlow flow;
  // Comes after the flow because the rig's constructor already draws the first page.
  test::Rig rig{{wizard_size}, [this](Ui& ui) {
                  if (const auto action = wizard_ui(ui, flow.model(), flow.form())) {
                    flow.perform(*action);
                  }
                }};
};

TEST(Wizard, ARefusedSignInIsRetriedWithoutEnrollingAgainUntilAReset) {
  Wizard wizard;
  wizard.click({"Continue", "Sign in with Vorandel", "Next", "Sign in"});
  EXPECT_TRUE(wizard.rig.shows("Enter the enrollment URL."));
  // The blanks around the address are trimmed before it reaches the command.
  wizard.flow.form().enrollment_url = " https://ca ";
  const Commands enroll{{"enroll-cert", "https://ca"}};
  wizard.click({"Sign in"});
  wizard.end(WorkerMsg::Failed{"Error: unreachable"});
  // The enrollment itself failed, so the same command is due again.
  wizard.click({"Sign in"});
  EXPECT_EQ(wizard.commands(), enroll);
  wizard.end();
  // Two providers make the user choose; with the single one further down, the sign-in starts at
  // once and names none.
  wizard.end(WorkerMsg::Providers{{"staff", "guests"}});
  wizard.click({"guests"});
  EXPECT_EQ(std::get<WizardJob::SignIn>(wizard.job).provider, "guests");
  EXPECT_EQ(wizard.raised, 0);
  wizard.end(WorkerMsg::Failed{"Error: refused"});
  EXPECT_TRUE(wizard.rig.shows("Error: refused"));
  EXPECT_EQ(wizard.raised, 1);

  // The enrollment succeeded earlier and the form is unchanged, so the retry goes straight to the
  // providers.
  wizard.click({"Sign in"});
  EXPECT_TRUE(std::holds_alternative<WizardJob::ListProviders>(wizard.job));
  wizard.end(WorkerMsg::Providers{{"staff"}});
  EXPECT_EQ(std::get<WizardJob::SignIn>(wizard.job).provider, std::nullopt);
  wizard.end(WorkerMsg::Failed{"Error: refused"});

  // A changed host makes the earlier enrollment unfit, so the command runs again with the new
  // address.
  wizard.flow.form().dev_host = "box";
  wizard.click({"Sign in"});
  EXPECT_EQ(wizard.commands(), (Commands{{"enroll-cert", "https://ca", "--host-address", "box"}}));
  wizard.end(WorkerMsg::Failed{"Error: already enrolled"});

  wizard.flow.form().dev_host = "";
  wizard.enrolled = Enrollment::SignedOut;
  wizard.click({"Back", "Back", "Continue", "Remove and continue"});
  // Already signed out, so there is no logout before the removal.
  EXPECT_EQ(wizard.commands(), Commands{{"unenroll"}});
  wizard.end();
  // The choice of route is forgotten too: Next is missing until one is picked.
  EXPECT_FALSE(wizard.rig.shows("Next"));
  wizard.click({"Sign in with Vorandel", "Next", "Sign in"});
  // The form is again the one that was enrolled at first, yet the command runs, since the reset
  // has dropped that enrollment.
  EXPECT_EQ(wizard.commands(), enroll);
}

TEST(Wizard, AResetSignsOutFirstAndStaysOnFailure) {
  Wizard wizard;
  wizard.enrolled = Enrollment::Certificate;
  wizard.rig.press({Key::Enter});
  // The second Enter must not confirm the removal; that takes a click.
  wizard.rig.press({Key::Enter});
  ASSERT_EQ(wizard.page(), AlreadyEnrolled);
  wizard.click({"Remove and continue"});
  EXPECT_EQ(wizard.commands(), (Commands{{"logout"}, {"unenroll"}}));
  wizard.end(WorkerMsg::Failed{"Error: locked"});
  EXPECT_EQ(wizard.page(), AlreadyEnrolled);
  wizard.click({"Back"});
  EXPECT_FALSE(wizard.rig.shows("Error: locked"));
}

TEST(Wizard, KeyModeAsksBeforeItFixesPermissionsAndHandsOver) {
  Wizard wizard;
  wizard.click({"Continue", "SSH key", "Next", "Install key"});
  EXPECT_TRUE(wizard.rig.shows("Enter the bootstrap string and pick your SSH key."));
  // The first click opens the list on the key that the field shows, the second picks another.
  wizard.click({"id_ed25519", "deploy", "Advanced", "quandel"});
  // The typed text goes to the end of what the field holds, giving quandel2.
  wizard.rig.type("2");
  wizard.click({"<host>#fp=SHA256:<base64>"});
  wizard.rig.type("box#fp=x");
  wizard.click({"quandel2"});
  wizard.rig.press({Key::Enter});
  ASSERT_EQ(wizard.page(), SshKeyForm);
  wizard.click({"box#fp=x"});
  wizard.rig.press({Key::Enter});
  EXPECT_EQ(std::get<WizardJob::CheckKey>(wizard.job).key, "/k/deploy");
  wizard.end(WorkerMsg::KeyRefused{"too open"});
  // The refused key was just checked, not used. Agreeing adds --fix-key-perms to the command.
  wizard.click({"Fix and continue"});
  EXPECT_EQ(wizard.commands(),
            (Commands{{"enroll-key", "--bootstrap", "box#fp=x", "--identity", "/k/deploy",
                       "--fix-key-perms", "--host-user", "quandel2"}}));
  EXPECT_EQ(wizard.handoffs, 0);

  wizard.end();
  // Success switches the start at login on without a click, so the click below switches it off.
  EXPECT_TRUE(wizard.login_item);
  wizard.click({"Start Vorandel Connector when I log in"});
  EXPECT_FALSE(wizard.login_item);
  EXPECT_EQ(wizard.handoffs, 1);

  wizard.broken = true;
  wizard.click({"Start Vorandel Connector when I log in"});
  EXPECT_TRUE(wizard.rig.shows("Start at login: access denied"));
  // The change failed, so the model keeps the host's real state.
  EXPECT_FALSE(wizard.flow.model().start_at_login);
  wizard.rig.press({Key::Enter});
  // The second attempt fails with "disk full", and the window closes all the same.
  EXPECT_EQ(wizard.handoffs, 2);
  EXPECT_TRUE(wizard.closed);
}

TEST(Wizard, WithoutKeysOneCanBeBrowsedFor) {
  Wizard wizard(std::vector<Path>{});
  wizard.click({"Continue", "SSH key", "Next", "(select a key)"});
  EXPECT_TRUE(wizard.rig.shows("(no keypairs found in ~/.ssh/)"));
  // Closes the open list, so that the button can be clicked.
  wizard.rig.press({Key::Escape});
  wizard.browsed = "/elsewhere/work";
  wizard.click({"Browse…"});
  wizard.browsed.reset();
  // Closing the dialog without a choice keeps the key picked before.
  wizard.click({"Browse…"});
  EXPECT_TRUE(wizard.rig.shows("work"));
  wizard.broken = true;
  wizard.click({"Browse…"});
  EXPECT_TRUE(wizard.rig.shows("Error: no dialog"));
}

TEST(Wizard, ALongListOfKeysScrolls) {
  std::vector<Path> keys;
  for (int i = 0; i < 30; ++i) keys.emplace_back(fmt::format("/k/key{}", i));
  Wizard wizard(keys);
  wizard.click({"Continue", "SSH key", "Next", "key0"});
  // The pointer has to be over the list for the scrolling to reach it. The update afterwards
  // records the new places, without which key29 could not be found.
  wizard.rig.hover("key2");
  wizard.rig.canvas().scroll(-100);
  wizard.rig.update();
  wizard.click({"key29"});
  EXPECT_EQ(wizard.flow.form().key_path, "/k/key29");
}

TEST(Wizard, AnErrorBelowALongFormIsScrolledIntoView) {
  Wizard wizard;
  wizard.click({"Continue", "Sign in with Vorandel", "Next", "Advanced", "Vorandel Console"});
  EXPECT_TRUE(wizard.opened.ends_with("/workspaces"));
  wizard.flow.form().enrollment_url = "https://ca";
  wizard.click({"Sign in"});
  wizard.end(WorkerMsg::Failed{"Error: one\ntwo\nthree"});
  // The last of the three lines must end more than 10 px above the button row, or it would be cut
  // off.
  EXPECT_LT(wizard.rig.place_of("three").bottom(), wizard.rig.place_of("Back").y - 10);
}

TEST(WizardCommands, PastedTextNeverBecomesAnOption) {
  // A value with a leading dash is joined to its option by "=", and the address follows "--", so
  // neither can be read as an option. The dash is looked for after trimming: " --help" becomes
  // "--help".
  const WizardForm form{.enrollment_url = " --help",
                        .dev_host = "--replace",
                        .ssh_user = "-h",
                        .bootstrap = "--help ",
                        .key_path = "-key"};
  EXPECT_EQ(enroll_cert_command(form), (CommandLine{"enroll-cert", "--host-address=--replace",
                                                    "--host-user=-h", "--", "--help"}));
  EXPECT_EQ(enroll_key_command(form, KeyPermissions::Keep),
            (CommandLine{"enroll-key", "--bootstrap=--help", "--identity=-key", "--host-user=-h"}));
}

TEST(WizardCommands, AFailureIsToldByItsLastErrorLineAndWhatFollows) {
  // The last error line starts the text, and the causes after it are joined with dashes, the
  // second without its "caused by". In the third case neither line counts, one for its capital and
  // one for its indent, so the last line is quoted as it stands.
  const std::pair<std::string_view, std::string_view> cases[]{
      {"error: old\n\nerror: login failed: M\r\n  caused by: S\ncaused by: T\n",
       "login failed: M — caused by: S — T"},
      {"", "`tavrin login` failed: failed"},
      {"Error: loud\n error: indented\xff\n", "`tavrin login` failed:  error: indented\uFFFD"},
  };
  for (const auto& [output, line] : cases) EXPECT_EQ(describe_child_failure("login", output), line);
}

TEST(WizardKeys, OnlyWholePairsAreOffered) {
  const test::TempDir ssh;
  for (const auto* name : {"id_rsa", "id_rsa.pub", "Work", "Work.pub", "lone.pub", "notes"}) {
    platform::write_file(ssh / name, "");
  }
  const std::vector<Path> keys = scan_keypairs_in(ssh.path());
  // A name needs both files, so "lone.pub" and "notes" drop out. Capitals sort first, which puts
  // "Work" ahead and makes it the default here.
  EXPECT_EQ(keys, (std::vector{ssh / "Work", ssh / "id_rsa"}));
  EXPECT_EQ(default_key(keys), ssh / "Work");
  EXPECT_TRUE(scan_keypairs_in(ssh / "missing").empty());
}

}  // namespace
}  // namespace tavrin::gui
