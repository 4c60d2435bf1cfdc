/*
 * Checks the parsers and the host-key store behind a profile: connect targets, bootstrap URLs,
 * root certificates and pinned SSH keys. Failures are caught as text through error_of, so cases
 * compare messages and not exception types. The parser tests stand alone, while the pin test is
 * one sequence over a temporary directory, where later steps depend on the file that earlier ones
 * left.
 */
#include "identity/ca/bootstrap.h"
#include "identity/http/web_roots.h"
#include "identity/profile/connect_target.h"
#include "identity/profile/host_pin.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::identity {
namespace {

using test::error_of;
using testing::HasSubstr;

TEST(ConnectTarget, IsAHostWithAnOptionalPort) {
  EXPECT_EQ(parse_connect_target("dev_1.example"), (ConnectTarget{"dev_1.example", {}}));
  EXPECT_EQ(parse_connect_target("10.0.0.1:65535"), (ConnectTarget{"10.0.0.1", 65535}));
  EXPECT_EQ(parse_connect_target("[fe80::1]"), (ConnectTarget{"fe80::1", {}}));
  // A bare IPv6 address is refused because its colons cannot be told from a port separator, and
  // brackets do not take a host name or a zone. A port is plain digits from 1 to 65535, hence no
  // 0, 65536 or +22.
  for (const char* const text :
       {"", "*", "a b", "a\nHost *", "-oProxyCommand", "me@host", ":22", "a:", "a:0", "a:65536",
        "a:+22", "::1", "[::1", "[::1]22", "[host]:22", "[::1%eth0]"}) {
    EXPECT_NE(error_of([&] { parse_connect_target(text); }), test::no_error) << text;
  }
}

TEST(BootstrapUrl, IsHttpsWithAFingerprint) {
  const std::string digits(64, 'a');
  // Outer whitespace and both trailing slashes are dropped, and the fingerprint comes back in
  // lower case, so 64 times A equals `digits`.
  const auto parsed =
      parse_bootstrap_url(" https://ca.example:9000/x//#fp=" + std::string(64, 'A') + "\r\n");
  EXPECT_EQ(parsed.service_url, "https://ca.example:9000/x");
  EXPECT_EQ(parsed.fingerprint, digits);
  for (const std::string& text : {"https://ca" + digits, "https://ca#fp=" + digits + "aa",
                                  "https://ca#fp=" + std::string(64, 'g'), "https://#fp=" + digits,
                                  "https://ca.example@evil#fp=" + digits,
                                  "https://ca/?x#fp=" + digits, "https://ca/a b#fp=" + digits}) {
    EXPECT_THAT(error_of([&] { parse_bootstrap_url(text); }), HasSubstr("bootstrap URL")) << text;
  }
}

TEST(Roots, TheBuiltInOnesParseAndDamagedOnesDoNot) {
  EXPECT_GT(parse_pem_certificates(web_roots).size(), 50U);
  EXPECT_THAT(error_of([] { parse_pem_certificates(""); }), HasSubstr("no certificates found"));
  // A text cut off within a certificate must give another error than one that holds no
  // certificate.
  EXPECT_THAT(error_of([] { parse_pem_certificates(web_roots.substr(0, 200)); }),
              HasSubstr("invalid root cert PEM"));
}

TEST(HostPin, ReportsTheKeyThatItReplaces) {
  const test::TempDir home;
  const ConfigPaths paths{.home_anchor = home.path(), .config_dir = home.path()};
  const auto key = [](char fill) {
    // The 25 fixed characters and 43 more make 68, a whole number of base64 groups, so no padding
    // is needed.
    return "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI" + std::string(43, fill);
  };
  const PinReport first = pin_host_key(paths, "host", key('A'));
  EXPECT_FALSE(first.prior_fingerprint);
  EXPECT_EQ(pinned_fingerprint(paths, "host"), first.fingerprint);
  EXPECT_EQ(pin_host_key(paths, "host", key('B')).prior_fingerprint, first.fingerprint);
  EXPECT_THAT(error_of([&] { pin_host_key(paths, "*", key('A')); }), HasSubstr("must match"));
  EXPECT_THAT(error_of([&] { pin_host_key(paths, "host", key('A') + "\n* " + key('A')); }),
              HasSubstr("not OpenSSH-format"));
  // One line remains: the second pin replaced the first instead of adding to it, and the two
  // refused pins left the file as it was.
  EXPECT_EQ(platform::read_file(paths.known_hosts_file()), "host " + key('B') + '\n');

  // This byte never occurs in UTF-8. An unreadable file must be an error and not look like a host
  // without a pin.
  platform::write_file(paths.known_hosts_file(), "\xff");
  EXPECT_THAT(error_of([&] { pinned_fingerprint(paths, "host"); }),
              HasSubstr("reading known_hosts at"));
}

}  // namespace
}  // namespace tavrin::identity
