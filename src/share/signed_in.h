#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>

namespace tavrin::share {

/// Tells from what smbd sends a client whether the client is signed in: whether it holds a session
/// that smbd has authenticated as a user, neither a guest's nor anonymous. Without one a client can
/// hold no file, so closing it loses nothing.
///
/// smbd signs the answer that completes such a session, on every dialect and whether or not the
/// client asked for signing; it signs none that completes a guest's or an anonymous one, and sets
/// no session flag that tells an anonymous one from the user's. A session ends when smbd answers
/// its logoff, and when it fails to authenticate a session again, since smbd then deletes it.
/// Windows carries several sessions over one connection, so the client is signed in while any is
/// left.
///
/// No count of bytes or of messages can tell it. A client that has not signed in may be sent more
/// than one that has: it may negotiate twice (first in SMB1, offering SMB2 among its dialects),
/// start again after a failed sign-in, or ask for echoes, which need no session; and NTLM's
/// challenge grows with the server's names, while one round of Kerberos signs a client in. So this
/// reads the framing and, of each message, the header alone: status, command, flags, session and
/// where the next of a compound starts. smbd here speaks SMB2 and later, so no SMB1 message grants
/// a session: the answer to an SMB1 negotiation is already SMB2's.
class SignInWatch {
 public:
  /// Bytes as smbd sent them, in order, cut anywhere. True while the client is signed in.
  bool see(std::span<const char> bytes);

  bool signed_in() const { return unreadable_ || !sessions_.empty(); }

 private:
  /// An SMB2 header; a sealed message's header is shorter.
  static constexpr std::size_t kept = 64;

  void judge();
  void judge_smb2(std::span<const std::uint8_t> header);

  /// By the ids that smbd gave them. Only a client that knows the user's password adds one.
  std::set<std::uint64_t> sessions_;
  /// A packed message has come, and what follows it cannot be read.
  bool unreadable_ = false;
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
