#include "config/ssh_config.h"

#include "config/ssh_include.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::config {
namespace {

using testing::HasSubstr;

const identity::ConfigPaths paths{.identity_key = "/key",
                                  .user_cert = "/100%/cert",
                                  .managed_known_hosts = "/my hosts",
                                  .bridge_client_key = "/o'b"};

TEST(ManagedSshConfig, OnlyTheAliasGetsThePort) {
  constexpr auto body = R"(    IdentityFile          /key
    CertificateFile       /100%%/cert
    IdentitiesOnly        yes
    UserKnownHostsFile    "/my hosts" ~/.ssh/known_hosts
    StrictHostKeyChecking yes
    ForwardAgent          no
    ServerAliveInterval   30
    ServerAliveCountMax   6
    ControlMaster         no
    ControlPath           none
)";
  EXPECT_EQ(render_cert_mode_ssh_config(paths, {"::1", "quandel", 2222}),
            fmt::format(R"(# Managed by tavrin — do not edit.
# Regenerated on every `tavrin login` or `tavrin up`. Sign out empties this file.

Host tavrin-bouncer
    HostName              ::1
    User                  quandel
    Port                  2222
{0}
Host ::1
    User                  quandel
{0}
Host tavrin-59
    HostName              127.0.0.1
    Port                  2259
    User                  quandel
    IdentityFile          "/o'b"
    IdentitiesOnly        yes
    IdentityAgent         none
    StrictHostKeyChecking yes
    RequestTTY            no
    ControlMaster         no
    ControlPath           none
)",
                        body));
}

TEST(ManagedSshConfig, KeyModePinsTheHostUnderTheAlias) {
  EXPECT_THAT(render_key_mode_ssh_config(paths, {"tavrin-bouncer", "u", "/id", "/pins"}),
              HasSubstr("file.\n\nHost tavrin-bouncer\n"
                        "    User                  u\n"
                        "    IdentityFile          /id\n"
                        "    HostKeyAlias          tavrin-bouncer\n"
                        "    HostKeyAlgorithms     ssh-ed25519\n"
                        "    IdentitiesOnly        yes\n"
                        "    UserKnownHostsFile    /pins ~/.ssh/known_hosts\n"));
}

TEST(ManagedSshConfig, RefusesWhatWouldBreakSsh) {
  constexpr auto not_allowed = "contains a character that is not allowed there";
  const std::tuple<KeyModeHost, const char*, const char*> cases[] = {
      {{"*", "u", "/id", "/pins"}, "host_address", not_allowed},
      {{"a b", "u", "/id", "/pins"}, "host_address", not_allowed},
      {{"-oProxyCommand", "u", "/id", "/pins"}, "host_address", not_allowed},
      {{"h", "a\"b", "/id", "/pins"}, "host_user", not_allowed},
      {{"h", "a b\\", "/id", "/pins"}, "host_user", not_allowed},
      {{"h", "u", "/id", "/\""}, "managed_known_hosts", not_allowed},
      {{"h", " ", "/id", "/pins"}, "host_user", "is empty or whitespace-only"},
      {{"", "u", "/id\nHost *", "/pins"},
       "identity_file",
       "contains a forbidden control character"},
  };
  for (const auto& [host, field, complaint] : cases) {
    EXPECT_EQ(test::error_of([&] { return render_key_mode_ssh_config(paths, host); }),
              fmt::format("ssh_config: field {} {}", field, complaint));
  }
}

TEST(ManagedSshConfig, TheFirstHostNameIsReadBack) {
  const test::TempDir dir;
  const auto hostname_in = [&](std::string_view text) {
    platform::write_file(dir / "conf", text);
    return read_managed_hostname(dir / "conf");
  };
  EXPECT_EQ(read_managed_hostname(dir / "conf"), std::nullopt);
  EXPECT_EQ(hostname_in(render_cert_mode_ssh_config(paths, {"dev.test", "u", {}})), "dev.test");
  EXPECT_EQ(hostname_in("HostName=a\n\thostNAME\tb \r\n"), "b");
  EXPECT_EQ(hostname_in("HostName \nHostName later\n"), std::nullopt);
}

TEST(SshInclude, CountsOnlyOurFileAheadOfEveryBlock) {
  const std::pair<const char*, bool> cases[] = {
      {"# c\r\n Include\t~/d/m.conf # ours\r\nHost a", true},
      {"Include ~\\d\\m.conf", true},
      {"HostName h\nInclude /home//./d/m.conf/", true},
      {"Include home/d/m.conf", false},
      {"Include ~/d/M.conf", false},
      {"Include \"~/d/m.conf\"", false},
      {"include ~/d/m.conf", false},
      {"Include=~/d/m.conf", false},
      {"Include # ~/d/m.conf", false},
      {" hOsT=a\nInclude ~/d/m.conf", false},
      {"Match all\nInclude ~/d/m.conf", false},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(has_managed_include(text, "/home/d/m.conf", "/home"), expected) << text;
  }
  EXPECT_FALSE(has_managed_include("Include ~/d/m.conf", "/home/d/m.conf", std::nullopt));
}

TEST(SshInclude, GoesOnTopAndKeepsEveryOtherLine) {
  const test::TempDir dir;
  const SshConfigFiles files{.user_ssh_config = dir / "config", .managed_ssh_config = "/m.conf"};
  const std::pair<const char*, const char*> cases[] = {
      {"\n\r\n \n", "\n"},
      {"\uFEFFHost a\r\n\r\n  Port 1 \r\n\r\n", "\n\nHost a\n\n  Port 1\n"},
      {"\nHost a\nInclude /m.conf\nInclude /other", "\n\nHost a\nInclude /other\n"},
  };
  for (const auto& [before, after_include] : cases) {
    platform::write_file(files.user_ssh_config, before);
    EXPECT_TRUE(install_managed_include(files));
    EXPECT_EQ(platform::read_file(files.user_ssh_config),
              std::string(managed_include_line) + after_include);
  }

  platform::write_file(files.user_ssh_config, "# caf\xe9");
  EXPECT_THAT(test::error_of([&] { install_managed_include(files); }), HasSubstr("UTF-8"));
  EXPECT_EQ(platform::read_file(files.user_ssh_config), "# caf\xe9");
}

TEST(SshInclude, IsTakenOutWithoutTouchingAnotherByte) {
  const std::pair<const char*, const char*> cases[] = {
      {"Include /m.conf\n", ""},
      {"\uFEFFInclude /m.conf\r\n\r\n\r\n# caf\xe9 \r\n", "\uFEFF\r\n# caf\xe9 \r\n"},
      {"Include /other\nInclude /m.conf\n\nHost a\n  Include /m.conf",
       "Include /other\n\nHost a\n"},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(without_managed_include(before, "/m.conf", std::nullopt), after);
  }
}

}  // namespace
}  // namespace tavrin::config
