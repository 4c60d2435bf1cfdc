#include "share/signed_in.h"

#include <map>
#include <ranges>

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
  // only the answer that first completes the user's; a login again proves nothing, signed or not,
  // and ends nothing unless smbd then says that the session has gone; a refused logoff ends
  // nothing, and a sealed logoff cannot be read. A related part of a compound acts on the session
  // of the part before, whatever id its answer carries, and an anonymous session outlives any
  // ending that names it.
  const std::map<std::string_view, Changes> expected = {
      {"anonymous over 2.1", {}},
      {"anonymous over 3.1.1", {}},
      {"anonymous, smbclient -N", {}},
      {"anonymous, asking to sign", {}},
      {"anonymous, signed in again over 2.1", {}},
      {"anonymous, signed in again over 3.0", {}},
      {"anonymous, signed in again over 3.1.1", {}},
      {"anonymous, signed in again with a tree connect", {}},
      {"anonymous, refused for its sizes and signed in again", {}},
      {"anonymous, signed in again after its logoff", {}},
      {"anonymous, bound to a second connection", {}},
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
      {"the user signs in again and fails", {"in 3", "out 7"}},
      {"the user signs in again with a wrong signature", {"in 3"}},
      {"the user signs in again and logs off over 3.1.1", {"in 3", "out 6"}},
      {"the user, bound to a second connection", {"in 3"}},
      {"the user logs off and an anonymous session starts in one compound", {"in 3", "out 5"}},
      {"anonymous, logged off under another's id, which is signed in again over 2.1", {}},
      {"anonymous, logged off under another's id, which is signed in again over 3.1.1", {}},
      {"anonymous, logged off under another's id in a chain of three", {}},
      {"the user logs off as a related part", {"in 3", "out 5"}},
      {"the user signs in and logs off in one compound", {}},
      {"the user reads more than 64 KiB and logs off", {"in 3", "out 6"}},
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

const Captured& named(std::string_view name) {
  return *std::ranges::find(captured, name, &Captured::name);
}

TEST(SignInWatch, JudgesAHeaderOnlyOnceItHasComeWhole) {
  const std::vector<std::string> messages = messages_of(named("the user over 2.1"));
  const std::string before = messages[0] + messages[1];
  const std::string& granted = messages[2];
  SignInWatch watch;
  EXPECT_FALSE(watch.see(before + granted.substr(0, 4 + 63)));
  EXPECT_TRUE(watch.see(granted.substr(4 + 63)));
}

/// The message as smbd would have sent it for another session.
std::string of_session(std::string message, std::uint64_t session) {
  for (std::size_t byte = 0; byte < 8; ++byte) {
    message[4 + 40 + byte] = static_cast<char>(session >> (8 * byte) & 0xff);
  }
  return message;
}

TEST(SignInWatch, EndsNothingByARelatedAnswerThatComesAlone) {
  // Such an answer, the final one after an interim answer, cannot tell which session smbd acted
  // on, whatever id it names: here the related logoff of a compound, sent on its own and naming
  // the user's session.
  const std::vector<std::string> messages =
      messages_of(named("the user logs off as a related part"));
  const std::string& granted = messages[2];
  const std::string& compound = messages[4];
  const auto little_endian = [](std::string_view bytes) {
    std::uint64_t value = 0;
    for (const char byte : bytes | std::views::reverse) value = value << 8 | std::uint8_t(byte);
    return value;
  };
  const std::string logoff = compound.substr(4 + little_endian(compound.substr(4 + 20, 4)));
  const std::uint64_t size = logoff.size();
  const std::string framing = {'\0', char(size >> 16), char(size >> 8 & 0xff), char(size & 0xff)};
  SignInWatch watch;
  for (std::size_t index = 0; index < 4; ++index) watch.see(messages[index]);
  EXPECT_TRUE(watch.see(of_session(framing + logoff, little_endian(granted.substr(4 + 40, 8)))));
  EXPECT_FALSE(watch.see(compound));
}

TEST(SignInWatch, RemembersABoundedNumberOfSessionsAndCountsNoneThatItCouldHaveForgotten) {
  // The negotiation; the two answers that complete an anonymous session, and the two that complete
  // it again, signed; a logoff; the user's own session.
  const std::vector<std::string> anonymous =
      messages_of(named("anonymous, signed in again over 2.1"));
  const std::string& negotiated = anonymous[0];
  const std::vector<std::string> opened = {anonymous[1], anonymous[2]},
                                 again = {anonymous[3], anonymous[4]},
                                 off = {messages_of(named("the user logs off over 2.1"))[4]};
  const std::vector<std::string> user = messages_of(named("the user over 2.1"));
  const std::string the_user = user[1] + user[2];
  const std::vector<std::string> user_on_and_off = {user[1], user[2], off[0]};
  // Those messages for each of so many sessions in turn.
  const auto each = [](const std::vector<std::string>& messages, std::uint64_t count) {
    std::string stream;
    for (std::uint64_t session = 1; session <= count; ++session) {
      for (const std::string& message : messages) stream += of_session(message, session);
    }
    return stream;
  };
  std::vector<std::string> opened_and_off = opened;
  opened_and_off.push_back(off[0]);
  constexpr std::uint64_t bound = SignInWatch::remembered;
  const struct {
    std::string_view name;
    std::string stream;
    bool signed_in;
  } cases[] = {
      {"many anonymous sessions, then the first of them signed in again",
       negotiated + each(opened, 3 * bound) + each(again, 3), false},
      {"the user beside as many anonymous sessions as are remembered",
       negotiated + each(opened, bound - 1) + the_user, true},
      {"the user beside one more", negotiated + each(opened, bound) + the_user, false},
      {"the user beside as many anonymous sessions that logged off as are remembered",
       negotiated + each(opened_and_off, bound - 1) + the_user, true},
      {"so the user beside one more does not count",
       negotiated + each(opened_and_off, bound) + the_user, false},
      {"nor once the watch has forgotten one",
       negotiated + each(opened, bound + 1) + each(off, bound + 1) + the_user, false},
      {"the user's sessions that log off leave nothing behind",
       negotiated + each(user_on_and_off, 3 * bound) + the_user, true},
      {"the user's session goes on counting past the bound",
       negotiated + the_user + each(opened, 3 * bound) + each(again, 3), true},
  };
  for (const auto& [name, stream, signed_in] : cases) {
    SignInWatch watch;
    EXPECT_EQ(watch.see(stream), signed_in) << name;
  }
}

}  // namespace
}  // namespace tavrin::share
