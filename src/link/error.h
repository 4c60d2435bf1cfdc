#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "link/proto/messages.h"

namespace tavrin::link {

enum class StubErrorKind {
  HostKeyMismatch,
  ProtocolError,
  /// A verb's failure, or a data bridge's refusal.
  BouncerStatus,
  /// The failure of a hello, a command or a TCP stream, or of the link itself.
  Status,
  Io,
  Transport,
};

/// Every failure of the carrier, the link and the verbs.
class StubError : public ErrorOf<StubErrorKind> {
 public:
  static StubError host_key_mismatch(std::string host, std::optional<std::string> fingerprint);
  static StubError protocol(std::string_view text);
  static StubError bouncer_status(std::string code, std::string message);
  static StubError status(const proto::Status& status);
  static StubError transport_lost(std::string message);
  /// What a bound of the link or of a command refuses; the link goes on.
  static StubError too_long(std::string message);
  /// A TCP stream for which the link has only the streams that it keeps for commands.
  static StubError streams_kept(std::string message);
  static StubError io(const IoError& error);
  static StubError transport(std::string text);

  /// The status word, such as "verb_disabled", of a `BouncerStatus` or a `Status`; else empty.
  const std::string& code() const { return code_; }

  /// The message of a status, the text of a `Transport`, or the host whose key was refused.
  const std::string& detail() const { return detail_; }
  const std::optional<std::string>& fingerprint() const { return fingerprint_; }

 private:
  using ErrorOf::ErrorOf;
  StubError with(std::string code, std::string detail) &&;

  std::string code_;
  std::string detail_;
  std::optional<std::string> fingerprint_;
};

inline constexpr std::string_view transport_lost_code = "transport_lost";
inline constexpr std::string_view too_long_code = "too_long";
inline constexpr std::string_view streams_kept_code = "streams_kept";

proto::Status transport_lost_status(std::string message);

/// Adds ssh's last words to a failure of the transport. Any other error stays as it is.
StubError attach_remote_stderr(const StubError& error, std::string_view tail);

}  // namespace tavrin::link
