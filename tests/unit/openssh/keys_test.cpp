/*
 * Checks the key, certificate and known_hosts readers, partly against files that the real
 * ssh-keygen writes into a temporary directory. The coroutine helpers make those files, and the
 * tests compare what the parsers find with what was asked for. The known_hosts tests work on text
 * alone and fill a placeholder with the real line, so that expected line endings and order stay
 * visible.
 */
#include "async/child.h"
#include "base/text.h"
#include "openssh/certificate.h"
#include "openssh/known_hosts.h"
#include "openssh/tools.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::openssh {
namespace {

using test::error_of;
using testing::ElementsAre;
using testing::HasSubstr;

Task<std::string> keygen(std::vector<std::string> args) {
  // A failed run is reported with its error text but does not end the test; the caller still gets
  // the output.
  const auto run = co_await async::run_process({.program = "ssh-keygen", .args = std::move(args)});
  EXPECT_TRUE(run.status.success()) << run.error;
  co_return run.output;
}

/// The text of a certificate for the key, signed by itself.
Task<std::string> certify(Path key, std::string validity) {
  // The key signs its own public half, which needs no separate authority. ssh-keygen puts the
  // result beside the key with -cert.pub added to the name.
  co_await keygen({"-s", key.string(), "-I", "ada@example.com", "-n", "quandel,ada", "-V", validity,
                   key.string() + ".pub"});
  co_return platform::read_file(key.with_suffix("-cert.pub"));
}

ASYNC_IO_TEST(Keys, AreReadAsSshKeygenWritesThem) {
  const test::TempDir dir;
  for (const char* const type : {"ed25519", "ecdsa", "rsa"}) {
    const Path file = dir / type;
    co_await keygen({"-t", type, "-N", "", "-f", file.string()});
    const std::string line = platform::read_file(file.with_suffix(".pub"));
    const PublicKey key = parse_public_key(line);
    // The space shows that the written form stops after the key data and leaves out the comment.
    EXPECT_TRUE(line.starts_with(key.to_openssh() + ' '));
    EXPECT_THAT(co_await keygen({"-lf", file.string()}), HasSubstr(key.fingerprint() + ' '));
    EXPECT_EQ(error_of([&] { parse_certificate(line); }), "not a certificate");

    // Hexadecimal bounds are plain seconds since the epoch, so the result does not depend on the
    // time zone.
    const Certificate certificate = parse_certificate(co_await certify(file, "0x1000:0x2000"));
    EXPECT_EQ(certificate.key_id, "ada@example.com");
    EXPECT_THAT(certificate.principals, ElementsAre("quandel", "ada"));
    EXPECT_EQ(certificate.validity.value().valid_after.time_since_epoch().count(), 0x1000);
    EXPECT_EQ(certificate.validity.value().valid_before.time_since_epoch().count(), 0x2000);
  }
}

ASYNC_IO_TEST(Keys, ACertificateNeedsNoEndDateButAllItsBytes) {
  const test::TempDir dir;
  co_await generate_ssh_keypair(dir / "key", "");
  EXPECT_THAT(co_await error_of(generate_ssh_keypair(dir / "key", "")),
              HasSubstr("already exists"));
  const std::string text = co_await certify(dir / "key", "always:forever");
  const Certificate certificate = parse_certificate(text);
  EXPECT_EQ(certificate.key_id, "ada@example.com");
  // A certificate that is valid forever parses well, yet has no validity to report.
  EXPECT_FALSE(read_cert_validity(text));

  const std::string longer = certificate.blob + '\0';
  // Tries each length from empty to one byte too many. Only the exact size may parse, so both a
  // cut field and a trailing byte are errors.
  for (std::size_t size = 0; size <= longer.size(); ++size) {
    const auto error = error_of([&] { certificate_from_blob(longer.substr(0, size)); });
    EXPECT_EQ(error == test::no_error, size == certificate.blob.size());
  }
}

TEST(Keys, TheCommentIsTheRestOfAnEd25519KeysFirstLine) {
  // Runs of spaces and tabs shrink to one space, and the carriage return is dropped with the line
  // end. A vertical tab does not separate fields.
  EXPECT_EQ(ed25519_pubkey_comment("ssh-ed25519\tAAAA  two \t words\r\nnext"), "two words");
  for (const char* const text :
       {"", "ssh-ed25519 AAAA\nnext", "ssh-rsa AAAA ours", "ssh-ed25519 AAAA\vours"}) {
    EXPECT_FALSE(ed25519_pubkey_comment(text)) << text;
  }
}

TEST(KnownHosts, OnlyTheAliasesFirstPlainLineIsItsPin) {
  // 25 and 43 characters make 68, which decode to the 51 bytes of an Ed25519 key: two four-byte
  // lengths, the eleven-byte type name and 32 key bytes.
  const std::string line = "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAI" + std::string(43, 'A');
  const PublicKey key = parse_public_key(line);
  const auto fill = [&](std::string_view text) { return replace_all(text, "KEY", line); };
  const std::pair<const char*, const char*> cases[] = {
      {"", "host KEY\n"},
      {"# host KEY\n@revoked host KEY\nhost,other KEY",
       "# host KEY\n@revoked host KEY\nhost,other KEY\nhost KEY\n"},
      {"a b\r\n host ssh-ed25519 damaged\r\nhost KEY\n", "a b\r\nhost KEY\r\nhost KEY\n"},
  };
  // In the last case the first plain line for host is damaged, so no pin is found although a good
  // line follows. Writing replaces that line in place, keeps its carriage return and leaves the
  // later one alone.
  for (const auto& [before, after] : cases) {
    EXPECT_FALSE(find_pinned_key(fill(before), "host")) << before;
    EXPECT_EQ(with_pinned_key(fill(before), "host", key), fill(after));
    EXPECT_EQ(find_pinned_key(fill(after), "host"), key);
  }
}

TEST(KnownHosts, TheSoleEntryReplacesOnlyPlainLinesOfItsOwnPattern) {
  const std::string entry = "[127.0.0.1]:2259 ssh-ed25519 AAAA ours";
  const auto fill = [&](std::string_view text) { return replace_all(text, "PIN", entry); };
  const std::tuple<const char*, const char*, PinOutcome> cases[] = {
      {"", "PIN\n", PinOutcome::Added},
      {"PIN\n", "PIN\n", PinOutcome::Unchanged},
      {"a b\r\nPIN\r\n", "a b\nPIN\n", PinOutcome::Unchanged},
      {"a b\nPIN", "a b\nPIN\n", PinOutcome::Unchanged},
      {" PIN \n", " PIN \n", PinOutcome::Unchanged},
      {"PIN\nPIN\n", "PIN\n", PinOutcome::Refreshed},
      {"[127.0.0.1]:2259 ssh-ed25519 BBBB ours\n[127.0.0.1]:2260 ssh-ed25519 BBBB\n",
       "[127.0.0.1]:2260 ssh-ed25519 BBBB\nPIN\n", PinOutcome::Refreshed},
      {"# PIN\n|1|c2FsdA==|aGFzaA== ssh-ed25519 BBBB\n@revoked PIN\n[127.0.0.1]:2259,x BBBB\n",
       "# PIN\n|1|c2FsdA==|aGFzaA== ssh-ed25519 BBBB\n@revoked PIN\n[127.0.0.1]:2259,x BBBB\nPIN\n",
       PinOutcome::Added},
  };
  // The outcome speaks of the entry, not of the bytes: a file with carriage returns comes back
  // without them and still counts as unchanged. A doubled entry counts as refreshed, and a
  // replaced one moves to the end.
  for (const auto& [before, after, outcome] : cases) {
    const SoleEntry result = with_sole_entry(fill(before), entry);
    EXPECT_EQ(result.known_hosts, fill(after)) << before;
    EXPECT_EQ(result.outcome, outcome) << before;
  }
}

}  // namespace
}  // namespace tavrin::openssh
