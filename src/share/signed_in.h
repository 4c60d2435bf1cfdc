#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tavrin::share {

/// Tells from what smbd sends a client whether the client has signed in: whether smbd has granted
/// it a session that is neither a guest's nor anonymous, or sends it what only the keys of such a
/// session can seal. Before that a client can hold no file, so closing it loses nothing.
///
/// No count of bytes or of messages can tell it. A client that has not signed in may be sent more
/// than one that has: it may negotiate twice (first in SMB1, offering SMB2 among its dialects),
/// start again after a failed sign-in, or ask for echoes, which need no session; and NTLM's
/// challenge grows with the server's names, while one round of Kerberos signs a client in. So this
/// reads the framing and, of each message, the header alone: status, command, where the next of a
/// compound starts, and the flags of a granted session. smbd here speaks SMB2 and later, so no
/// SMB1 message grants a session: the answer to an SMB1 negotiation is already SMB2's.
class SignInWatch {
 public:
  /// Bytes as smbd sent them, in order, cut anywhere. True once the client has signed in.
  bool see(std::span<const char> bytes);

  bool signed_in() const { return signed_in_; }

 private:
  /// An SMB2 header, and the first bytes of the body that follows it.
  static constexpr std::size_t kept = 68;

  void judge();

  bool signed_in_ = false;
  /// Of the length that precedes each message.
  std::array<std::uint8_t, 4> frame_{};
  std::size_t framed_ = 0;
  /// Of the current message.
  std::size_t left_ = 0;
  /// Bytes to pass over before the next header of a compound, if there is one.
  std::size_t skip_ = 0;
  bool header_due_ = false;
  std::array<std::uint8_t, kept> header_{};
  std::size_t held_ = 0;
};

}  // namespace tavrin::share
