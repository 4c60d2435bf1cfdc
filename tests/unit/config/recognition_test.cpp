/*
 * Checks how three kinds of outside text are recognised: bootstrap strings, public key file names
 * and login item commands. A bad bootstrap string raises an error that names the fault, while the
 * other two answer with an empty optional.
 */
#include "config/autostart.h"
#include "config/bootstrap_string.h"
#include "config/key_pairs.h"
#include "platform/files.h"
#include "support/support.h"

namespace tavrin::config {
namespace {

TEST(BootstrapString, IsTrimmedAndLosesItsPadding) {
  // Blanks around both halves go, including the no-break space, and so does the `==` at the end.
  const auto [host, fingerprint] = parse_bootstrap_string("\u00A0[::1]:22 #fp=\tSHA256:a+/9== \n");
  EXPECT_EQ(host, "[::1]:22");
  EXPECT_EQ(fingerprint, "SHA256:a+/9");
}

TEST(BootstrapString, ReportsItsFirstFault) {
  // The separator is checked first, then the host, then the fingerprint: `a_b#fp=bad` has two
  // faults and only the host is reported. Up to two `=` may be dropped from the end, but something
  // must remain before them.
  const std::pair<const char*, const char*> cases[] = {
      {"h#FP=SHA256:a", "missing `#fp=` separator"},
      {" #fp=bad", "empty host component"},
      {"-h#fp=SHA256:a", "host `-h` is not a plausible"},
      {"a_b#fp=bad", "host `a_b` is not a plausible"},
      {"h#fp=", "got ``"},
      {"h#fp=sha256:a", "got `sha256:a`"},
      {"h#fp=SHA256:=", "got `SHA256:=`"},
      {"h#fp=SHA256:a===", "got `SHA256:a===`"},
      {"h#fp=SHA256:a=b", "got `SHA256:a=b`"},
  };
  for (const auto& [text, complaint] : cases) {
    EXPECT_THAT(test::error_of([&] { return parse_bootstrap_string(text); }),
                testing::HasSubstr(complaint));
  }
}

TEST(KeyPairs, APublicFileLeadsToTheRegularFileBesideIt) {
  const test::TempDir dir;
  platform::write_file(dir / "work.key", "");
  platform::create_directory(dir / "folder");
  // `work.key.pub` itself is never created; the name and the private file beside it suffice.
  EXPECT_EQ(key_pair_from_entry(dir / "work.key.pub"), dir / "work.key");
  // Removing the suffix from `folder.pub` leads to a directory, and `.pub` and `..pub` leave
  // nothing or a single dot, none of which is a regular file.
  for (const auto* name :
       {"work.key", "work.key.PUB", "work.key-cert.pub", "folder.pub", ".pub", "..pub"}) {
    EXPECT_EQ(key_pair_from_entry(dir / name), std::nullopt) << name;
  }
}

TEST(LoginItem, ItsExecutableIsTheFirstWord) {
  // Quotes keep the blank inside the path, and backslashes are literal, so `\t` is not a tab. An
  // unclosed quote runs to the end of the text.
  EXPECT_EQ(parse_login_item_exe(R"( "C:\a b\t.exe" menubar)"), Path(R"(C:\a b\t.exe)"));
  EXPECT_EQ(parse_login_item_exe(R"("a b)"), Path("a b"));
  EXPECT_EQ(parse_login_item_exe("a b"), Path("a"));
  EXPECT_EQ(parse_login_item_exe(R"("" menubar)"), std::nullopt);
}

}  // namespace
}  // namespace tavrin::config
