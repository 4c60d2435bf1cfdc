#include "link/error.h"

namespace tavrin::link {

using Kind = StubErrorKind;

StubError StubError::host_key_mismatch(std::string host, std::optional<std::string> fingerprint) {
  StubError error(Kind::HostKeyMismatch,
                  fmt::format("host key for {} no longer matches the pinned entry{}", host,
                              fingerprint ? "; observed " + *fingerprint : ""));
  error.fingerprint_ = std::move(fingerprint);
  return std::move(error).with("", std::move(host));
}

StubError StubError::protocol(std::string_view text) {
  return {Kind::ProtocolError, fmt::format("protocol error: {}", text)};
}

StubError StubError::bouncer_status(std::string code, std::string message) {
  StubError error(Kind::BouncerStatus,
                  fmt::format("bouncer reported error: {}: {}", code, message));
  return std::move(error).with(std::move(code), std::move(message));
}

StubError StubError::status(const proto::Status& status) {
  return StubError(Kind::Status, fmt::format("status {}: {}", status.wire_code, status.message))
      .with(status.wire_code, status.message);
}

StubError StubError::transport_lost(std::string message) {
  return status(transport_lost_status(std::move(message)));
}

StubError StubError::too_long(std::string message) {
  return status({.code = proto::StatusCode::ResourceExhausted,
                 .wire_code = std::string(too_long_code),
                 .message = std::move(message)});
}

StubError StubError::streams_kept(std::string message) {
  return status({.code = proto::StatusCode::ResourceExhausted,
                 .wire_code = std::string(streams_kept_code),
                 .message = std::move(message)});
}

StubError StubError::io(const IoError& error) {
  return {Kind::Io, fmt::format("io: {}", error), error};
}

StubError StubError::transport(std::string text) {
  StubError error(Kind::Transport, "transport: " + text);
  return std::move(error).with("", std::move(text));
}

StubError StubError::with(std::string code, std::string detail) && {
  code_ = std::move(code);
  detail_ = std::move(detail);
  return std::move(*this);
}

proto::Status transport_lost_status(std::string message) {
  return {.code = proto::StatusCode::Unavailable,
          .wire_code = std::string(transport_lost_code),
          .message = std::move(message)};
}

StubError attach_remote_stderr(const StubError& error, std::string_view tail) {
  if (tail.empty()) return error;
  std::string text = fmt::format("{}; remote stderr: {}", error.detail(), tail);
  if (error.kind() == Kind::Transport) return StubError::transport(std::move(text));
  const bool lost = error.kind() == Kind::Status && error.code() == transport_lost_code;
  return lost ? StubError::transport_lost(std::move(text)) : error;
}

}  // namespace tavrin::link
