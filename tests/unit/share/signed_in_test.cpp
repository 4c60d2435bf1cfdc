#include "share/signed_in.h"

#include "support/support.h"

namespace tavrin::share {
namespace {

void put(std::string& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
  for (std::size_t index = 0; index < size; ++index) bytes[at + index] = char(value >> 8 * index);
}

struct Header {
  std::uint16_t command;
  std::uint32_t status = 0;
  /// Of a session that is granted: 1 a guest's, 2 an anonymous one.
  std::uint16_t session_flags = 0;
  std::uint32_t next = 0;
  /// Of the body after the header.
  std::size_t body = 8;
};

/// One SMB2 message as smbd sends it, of a compound unless it is the last.
std::string smb2(Header header) {
  std::string bytes(64 + header.body, '\0');
  bytes.replace(0, 4, "\xfeSMB");
  put(bytes, 8, header.status, 4);
  put(bytes, 12, header.command, 2);
  put(bytes, 20, header.next, 4);
  put(bytes, 66, header.session_flags, 2);
  return bytes;
}

std::string framed(const std::string& message) {
  const auto size = static_cast<std::uint32_t>(message.size());
  return std::string{'\0', char(size >> 16), char(size >> 8), char(size)} + message;
}

constexpr std::uint16_t negotiate = 0, session_setup = 1, tree_connect = 3, echo = 13;
constexpr std::uint32_t more_processing = 0xc0000016, logon_failure = 0xc000006d;

TEST(SignInWatch, SeesOnlyASessionThatSmbdGrantsToSomeoneInParticular) {
  const std::string negotiated = framed(smb2({.command = negotiate, .body = 200}));
  const std::string challenged =
      framed(smb2({.command = session_setup, .status = more_processing, .body = 300}));
  const std::string granted = framed(smb2({.command = session_setup}));
  // A multi-protocol negotiation, started in SMB1, is answered in SMB2 twice.
  std::string smb1_granted = framed(std::string(40, '\0'));
  smb1_granted.replace(4, 5, "\xffSMB\x73");
  std::string sealed = framed(std::string(80, '\x01'));
  sealed.replace(4, 4, "\xfdSMB");

  struct Case {
    std::string_view name;
    std::vector<std::string> messages;
    bool signed_in;
  };
  const Case cases[] = {
      {"negotiated twice and challenged", {negotiated, negotiated, challenged}, false},
      {"refused, challenged again, and echoed",
       {negotiated, challenged, framed(smb2({.command = session_setup, .status = logon_failure})),
        challenged, framed(smb2({.command = echo})), framed(smb2({.command = echo}))},
       false},
      {"anonymous",
       {negotiated, challenged, framed(smb2({.command = session_setup, .session_flags = 2}))},
       false},
      {"a guest",
       {negotiated, framed(smb2({.command = session_setup, .session_flags = 1}))},
       false},
      {"in SMB1", {smb1_granted}, false},
      {"after a keep-alive", {std::string("\x85\0\0\0", 4), negotiated}, false},
      {"in a compound whose next header lies beyond its end",
       {framed(smb2({.command = tree_connect, .next = 4096}) + granted.substr(4))},
       false},
      {"by NTLM", {negotiated, negotiated, challenged, granted}, true},
      {"by Kerberos, in one round", {negotiated, granted}, true},
      {"first of a compound",
       {negotiated, framed(smb2({.command = session_setup, .next = 80, .body = 16}) +
                           smb2({.command = tree_connect}))},
       true},
      {"second of a compound",
       {negotiated, framed(smb2({.command = negotiate, .status = logon_failure, .next = 72}) +
                           smb2({.command = session_setup}))},
       true},
      {"sealed with its keys", {negotiated, challenged, sealed}, true},
  };
  for (const auto& [name, messages, signed_in] : cases) {
    std::string stream;
    for (const std::string& message : messages) stream += message;
    // As one read, and as reads of one byte.
    SignInWatch whole, bytewise;
    EXPECT_EQ(whole.see(stream), signed_in) << name;
    for (const char byte : stream) bytewise.see({&byte, 1});
    EXPECT_EQ(bytewise.signed_in(), signed_in) << name;
  }
  // Not before the header that grants it has come whole.
  SignInWatch early;
  EXPECT_FALSE(early.see(negotiated + granted.substr(0, 4 + 67)));
  EXPECT_TRUE(early.see(granted.substr(4 + 67, 1)));
}

}  // namespace
}  // namespace tavrin::share
