/*
 * Exercises how the state in tavrin.toml is parsed, written and updated, first as plain text and
 * then through real files in temporary directories. The updating calls are coroutines that share a
 * lock, so some tests join several at once or let a child process hold the lock, to show that no
 * change is lost. Expected records are mostly compared whole, which makes a field changed by
 * accident fail as well.
 */
#include "config/state_file.h"

#include "async/child.h"
#include "async/race.h"
#include "config/paths.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::config {
namespace {

using test::error_of;
using testing::EndsWith;
using testing::StartsWith;

// `desired = "Running"` is not taken as a state and vanishes without an error, just as the unknown
// key `later` and the table [unknown] do. The good value next to them, `blessed`, survives.
TEST(TavrinToml, IsReadLenientlyAndWrittenCanonically) {
  const TavrinToml record = parse_tavrin_toml(R"(
    workspace = { desired = "Running", blessed = "é\"\n", later = [1] }
    auth_mode = "key"  # comment
    gateway = { host_user = "g", host_port = 0, enabled = false }
    key = { alias = "a", identity_file = 'C:\k', host_user = "u", host_address = "h" }
    [unknown]
  )");
  const std::string text = serialize_tavrin_toml(record);
  EXPECT_EQ(text, R"(auth_mode = "key"

[key]
host_address = "h"
host_user = "u"
identity_file = "C:\\k"
alias = "a"

[gateway]
enabled = false
host_address = ""
host_port = 0
host_user = "g"

[workspace]
blessed = "é\"\u000A"
)");
  // Reading the text back gives an equal record, so what the text lacks was already dropped by the
  // parser and not by the writer.
  EXPECT_EQ(parse_tavrin_toml(text), record);
}

TEST(StateFile, ADamagedFileSaysWhatIsWrong) {
  // A wrong type is reported ahead of the missing auth_mode, as in `gateway = 'x'`. Where two
  // tables or keys are wrong, as with the empty gateway and the numeric auth_mode, the first in
  // the text is named. 65536 is one more than a u16 holds.
  const std::pair<const char*, const char*> cases[] = {
      {"", "missing field `auth_mode`"},
      {"auth_mode = 'Cert'", "unknown variant `Cert`, expected `cert` or `key`"},
      {"auth_mode = 'key'", "but the [key] table is missing"},
      {"gateway = {}\nauth_mode = 1", "missing field `enabled`"},
      {"gateway = 'x'", "invalid type: string \"x\", expected struct GatewayBag"},
      {"gateway.host_port = 65536", "invalid value: integer `65536`, expected u16"},
      {"key.identity_file = true", "invalid type: boolean `true`, expected path string"},
      {"workspace.desired = 1", "invalid type: integer `1`, expected a string"},
      {"\xff", "tavrin.toml: stream did not contain valid UTF-8"},
  };
  const test::TempDir dir;
  for (const auto& [text, complaint] : cases) {
    platform::write_file(tavrin_toml_path(dir.path()), text);
    EXPECT_THAT(error_of([&] { return load_tavrin_toml(dir.path()); }), EndsWith(complaint));
  }
}

ASYNC_TEST(StateFile, OnlyBlessingCreatesTheFile) {
  const test::TempDir temp;
  const Path dir = temp / "not" / "yet";
  // Without a file these calls return false and do not even create the directory.
  EXPECT_FALSE(co_await save_desired_state(dir, DesiredState::Running));
  EXPECT_FALSE(co_await clear_blessed_workspace(dir));
  EXPECT_FALSE(co_await record_gateway_host(dir, "h", 22));
  EXPECT_FALSE(co_await remove_tavrin_toml(dir));
  EXPECT_FALSE(platform::file_exists(dir));

  // Blessing creates the missing directories too, and fills in only `blessed`; the rest of the
  // record keeps its defaults.
  co_await save_blessed_workspace(dir, "one");
  EXPECT_EQ(load_tavrin_toml(dir), TavrinToml{.workspace = WorkspaceBag{.blessed = "one"}});
  EXPECT_TRUE(co_await remove_tavrin_toml(dir));
}

ASYNC_TEST(StateFile, AnUpdateChangesOneThing) {
  const test::TempDir temp;
  const Path& dir = temp.path();
  co_await save_tavrin_toml(dir, {.gateway = GatewayBag{true, "old", 22, "u"}});
  co_await save_blessed_workspace(dir, "one");
  EXPECT_TRUE(co_await save_desired_state(dir, DesiredState::Stopped));
  // A port of nullopt replaces the old 22 instead of leaving it, as the last comparison shows.
  EXPECT_TRUE(co_await record_gateway_host(dir, "new", std::nullopt));
  EXPECT_EQ(load_desired_state(dir), DesiredState::Stopped);

  // The desired state goes with the blessed workspace: Stopped was saved for "one", so blessing
  // "two" clears it.
  co_await save_blessed_workspace(dir, "two");
  EXPECT_EQ(load_desired_state(dir), std::nullopt);
  // Names are compared with their case, so "Two" leaves the file alone. A match removes the whole
  // workspace table and keeps the gateway.
  EXPECT_FALSE(co_await clear_workspace_if_blessed(dir, "Two"));
  EXPECT_EQ(load_blessed_workspace(dir), "two");
  EXPECT_TRUE(co_await clear_workspace_if_blessed(dir, "two"));
  EXPECT_EQ(load_tavrin_toml(dir), (TavrinToml{.gateway = GatewayBag{true, "new", {}, "u"}}));
}

ASYNC_TEST(StateFile, UpdatesAtOnceKeepBothChanges) {
  // The lock is the one that processes take, and holders within one take turns by it as well.
  const test::TempDir temp;
  const Path& dir = temp.path();
  // record_gateway_host changes nothing when there is no file, so one has to exist before the
  // race.
  co_await save_tavrin_toml(dir, {.gateway = GatewayBag{true, "old", 22, "u"}});
  co_await join(save_blessed_workspace(dir, "one"), record_gateway_host(dir, "new", 23));
  co_await join(save_desired_state(dir, DesiredState::Running),
                record_gateway_host(dir, "last", {}),
                save_desired_state(dir, DesiredState::Running));
  EXPECT_EQ(
      load_tavrin_toml(dir),
      (TavrinToml{.gateway = GatewayBag{true, "last", {}, "u"},
                  .workspace = WorkspaceBag{.blessed = "one", .desired = DesiredState::Running}}));
}

/// Stands for an update in another process that read the file before the removal began: it writes
/// back what it read, then lets go of the lock.
Task<> finish_update(const Path& dir, std::optional<async::Child>& update) {
  // Lets the removal, which join starts first, get as far as it can. A removal that did not wait
  // would delete the file now, and the write below would bring it back.
  co_await test::settle();
  platform::write_file(tavrin_toml_path(dir), "auth_mode = 'cert'");
  // Must follow the write: the lock may go only once the file is back, or the removal could finish
  // too early.
  update.reset();
}

ASYNC_TEST(StateFile, ARemovalWaitsForAnUpdateThatReadBeforeIt) {
  const test::TempDir temp;
  const Path& dir = temp.path();
  co_await save_blessed_workspace(dir, "one");
  std::optional<async::Child> update(std::in_place, platform::Command{
                                                        .program = test::child_program(),
                                                        .args = {"hold-folder", dir.string()},
                                                        .input = platform::Stdio::Pipe,
                                                        .output = platform::Stdio::Pipe,
                                                    });
  // Waits until the child reports that it holds the lock; otherwise the removal could win it
  // first.
  EXPECT_EQ(co_await async::read_up_to(*update->output, 5), "held\n");
  co_await join(remove_tavrin_toml(dir), finish_update(dir, update));
  EXPECT_FALSE(platform::file_exists(tavrin_toml_path(dir)));
}

ASYNC_TEST(StateFile, AFailedSaveNamesWhatFailedAndKeepsTheOldFile) {
  const test::TempDir temp;
  co_await save_blessed_workspace(temp.path(), "kept");
  // A directory under the temporary file's name makes the next write fail.
  const Path blocked = temp / "tavrin.toml.tavrin-tmp";
  platform::create_directory(blocked);
  EXPECT_THAT(co_await error_of(save_blessed_workspace(temp.path(), "lost")),
              StartsWith(fmt::format("write {}: ", blocked)));
  // Here the target directory is itself an existing file, so the message names that path.
  EXPECT_THAT(co_await error_of(save_tavrin_toml(temp / "tavrin.toml", {})),
              StartsWith(fmt::format("write {}: ", temp / "tavrin.toml")));
  // The directory still blocks the temporary file, yet the complaint is about serializing: the
  // text is made before anything is opened for writing.
  EXPECT_EQ(co_await error_of(
                save_tavrin_toml(temp.path(), {.key = KeyModeBag{.identity_file = "\xff"}})),
            "serialize tavrin.toml: path contains invalid UTF-8 characters");
  EXPECT_EQ(load_blessed_workspace(temp.path()), "kept");
}

// A result of nullopt means that nothing has to be written. A workspace table, even an empty one,
// has to go, and a key-mode record loses its mode and its [key] table.
TEST(StateFile, ACertificateEnrollmentWritesOnlyWhatItMust) {
  const GatewayBag gateway{.enabled = true};
  EXPECT_EQ(cert_enrollment_toml({}, {}), std::nullopt);
  EXPECT_EQ(cert_enrollment_toml(TavrinToml{}, {}), std::nullopt);
  EXPECT_EQ(cert_enrollment_toml(TavrinToml{.workspace = WorkspaceBag{}}, {}), TavrinToml{});
  EXPECT_EQ(cert_enrollment_toml(TavrinToml{AuthMode::Key, KeyModeBag{}, {}, {}}, gateway),
            TavrinToml{.gateway = gateway});
}

}  // namespace
}  // namespace tavrin::config
