#include "share/signed_in.h"

#include <map>

#include <fmt/format.h>

#include "base/encoding.h"
#include "support/support.h"

namespace tavrin::share {
namespace {

struct Captured {
  std::string_view name;
  /// One framed message a row, in hexadecimal.
  std::vector<std::string_view> messages;
};

/// What smbd, with the share's own smb.conf, sent to each client.
const Captured captured[] = {
#include "share/smbd_answers.inc"
};

std::vector<std::string> messages_of(const Captured& answers) {
  std::vector<std::string> messages;
  for (const std::string_view hex : answers.messages) messages.push_back(*decode_hex(hex));
  return messages;
}

/// "in 3": the client is signed in from the third message on; "out 5": no longer from the fifth.
using Changes = std::vector<std::string>;

/// Feeds each message whole, or a byte at a time, and tells where the watch changed its mind.
Changes changes(const std::vector<std::string>& messages, bool bytewise) {
  SignInWatch watch;
  Changes seen;
  for (std::size_t index = 0; index < messages.size(); ++index) {
    const bool was = watch.signed_in();
    if (bytewise) {
      for (const char byte : messages[index]) watch.see({&byte, 1});
    } else {
      watch.see(messages[index]);
    }
    if (watch.signed_in() != was) {
      seen.push_back(fmt::format("{} {}", watch.signed_in() ? "in" : "out", index + 1));
    }
  }
  return seen;
}

TEST(SignInWatch, CountsOnlyTheSessionsThatSmbdAuthenticatedAsAUser) {
  // Of each client, as it went: an anonymous session is granted as the user's is, but smbd signs
  // only the answer that completes the user's; a refused logoff ends nothing, a failed sign-in
  // again ends that session, and a sealed logoff cannot be read.
  const std::map<std::string_view, Changes> expected = {
      {"anonymous over 2.1", {}},
      {"anonymous over 3.1.1", {}},
      {"anonymous, smbclient -N", {}},
      {"anonymous, asking to sign", {}},
      {"the user over 2.1", {"in 3", "out 5"}},
      {"the user over 3.0", {"in 3"}},
      {"the user over 3.1.1", {"in 3"}},
      {"the user, negotiating from SMB1", {"in 4"}},
      {"the user, signing required", {"in 3"}},
      {"the user, sealed", {"in 3"}},
      {"a wrong password", {}},
      {"an unknown user", {}},
      {"the user logs off over 2.1", {"in 3", "out 5"}},
      {"the user logs off in a compound", {"in 3", "out 5"}},
      {"the user logs off and on again", {"in 3", "out 5", "in 7"}},
      {"the user signs in twice and logs off once", {"in 3"}},
      {"the user logs off, sealed", {"in 3"}},
      {"the user signs in again", {"in 3", "out 8"}},
      {"the user signs in again and fails", {"in 3", "out 6"}},
  };
  ASSERT_EQ(std::size(captured), expected.size());
  for (const Captured& answers : captured) {
    const auto expectation = expected.find(answers.name);
    ASSERT_NE(expectation, expected.end()) << answers.name;
    const std::vector<std::string> messages = messages_of(answers);
    EXPECT_EQ(changes(messages, false), expectation->second) << answers.name;
    EXPECT_EQ(changes(messages, true), expectation->second) << answers.name;
    std::string stream;
    for (const std::string& message : messages) stream += message;
    SignInWatch whole;
    EXPECT_EQ(whole.see(stream),
              !expectation->second.empty() && expectation->second.back().starts_with("in"))
        << answers.name;
  }
}

TEST(SignInWatch, JudgesAHeaderOnlyOnceItHasComeWhole) {
  const std::vector<std::string> messages = messages_of(captured[4]);
  ASSERT_EQ(captured[4].name, "the user over 2.1");
  const std::string before = messages[0] + messages[1];
  const std::string& granted = messages[2];
  SignInWatch watch;
  EXPECT_FALSE(watch.see(before + granted.substr(0, 4 + 63)));
  EXPECT_TRUE(watch.see(granted.substr(4 + 63)));
}

}  // namespace
}  // namespace tavrin::share
