#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tavrin::share {

/// Tells from what smbd sends a client whether the client is signed in: whether it holds a session
/// that smbd has authenticated as a user, neither a guest's nor anonymous. Without one a client can
/// hold no file, so closing it loses nothing.
///
/// smbd marks an anonymous session no differently from the user's, but it signs the answer that
/// first completes a session only when it has authenticated a user, on every dialect and whether
/// or not the client asked for signing. A later login on the same session proves nothing: an
/// anonymous session's signing key comes from a session key that any program can derive, and smbd
/// signs its answer to a login again that is signed with it. So a session counts only if the first
/// answer that completed it on this connection was signed, whatever follows.
///
/// What ends a session in the watch can be steered by the client: in a compound, smbd acts on a
/// related part with the session of the part before, yet answers it with the id that the part
/// itself named, so a logoff of one session can come back under the id of another that lives on.
/// So a session that did not count is kept in mind for as long as the connection lives, and no
/// ending, true or forged, can let its id count later: only a session that counts can end. It ends
/// when smbd answers its logoff, or says of it that it has gone, as it does to the next request
/// after a login again that it refused for a wrong password; one refused for its signature or its
/// form leaves the session as it was. The session that an answer ended is read as smbd resolved
/// it: that of the part before for a related part, except that the answer to a session setup names
/// its own; a related answer that comes alone, the final one of a part after an interim answer,
/// ends nothing. Windows carries several sessions over one connection, so the client is signed in
/// while any that counts is left.
///
/// A real client holds a handful of sessions on one connection, while smbd grants a program as many
/// anonymous ones as it asks for. So the watch remembers at most `remembered` sessions; a
/// connection that completes one more is not a real client, and no session that it completes from
/// then on counts, since the watch could not tell its first completion from a later one. Those
/// that count already go on counting: only the password got them.
///
/// No count of bytes or of messages can tell it. A client that has not signed in may be sent more
/// than one that has: it may negotiate twice (first in SMB1, offering SMB2 among its dialects),
/// start again after a failed sign-in, or ask for echoes, which need no session; and NTLM's
/// challenge grows with the server's names, while one round of Kerberos signs a client in. So this
/// reads the framing and, of each message, the header alone: status, command, flags, session and
/// where the next of a compound starts. smbd here speaks SMB2 and later, so no SMB1 message grants
/// a session: the answer to an SMB1 negotiation is already SMB2's. smbd signs the answer that
/// completes a session even when the client seals its messages, and a sealed message, which cannot
/// be read here, counts nothing: so the logoff of a sealed session is not seen, and that session
/// counts until its client disconnects.
class SignInWatch {
 public:
  /// Sessions of one connection that the watch keeps in mind at once.
  static constexpr std::size_t remembered = 32;

  /// Bytes as smbd sent them, in order, cut anywhere. True while the client is signed in.
  bool see(std::span<const char> bytes);

  bool signed_in() const;

 private:
  /// An SMB2 header.
  static constexpr std::size_t kept = 64;

  void judge();
  void judge_smb2(std::span<const std::uint8_t> header);
  void completed(std::uint64_t session, bool is_signed);
  void ended(std::uint64_t session);

  struct Session {
    std::uint64_t id;
    /// Its first completion was signed.
    bool counts;
  };
  /// Those that smbd completed, by their ids, `remembered` at most: of those that count, the ones
  /// that have not ended.
  std::vector<Session> sessions_;
  /// One more was completed than the watch remembers.
  bool crowded_ = false;
  /// Of the length that precedes each message.
  std::array<std::uint8_t, 4> frame_{};
  std::size_t framed_ = 0;
  /// Of the current message.
  std::size_t left_ = 0;
  /// Bytes to pass over before the next header of a compound, if there is one.
  std::size_t skip_ = 0;
  bool header_due_ = false;
  /// The session that smbd acted on for the part before, in the current message, if it is known.
  std::optional<std::uint64_t> part_before_;
  std::array<std::uint8_t, kept> header_{};
  std::size_t held_ = 0;
};

}  // namespace tavrin::share
