#pragma once

#include <concepts>
#include <exception>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace tavrin::inline base {

/// The root of every failure that the program expects: bad input, a refusing peer, a full disk.
/// Our own bugs panic instead.
class Error : public std::exception {
 public:
  explicit Error(std::string message) : message_(std::move(message)) {}

  /// Keeps the message and the causes of `cause`, not its type.
  Error(std::string message, const Error& cause)
      : message_(std::move(message)), cause_(std::make_shared<const Error>(cause)) {}

  const std::string& message() const noexcept { return message_; }
  const Error* cause() const noexcept { return cause_.get(); }
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
  std::shared_ptr<const Error> cause_;
};

/// A component's error, told apart by an enumeration of its own. Derive from it to add fields.
template <typename Kind>
class ErrorOf : public Error {
 public:
  ErrorOf(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
  ErrorOf(Kind kind, std::string message, const Error& cause)
      : Error(std::move(message), cause), kind_(kind) {}

  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};

enum class IoErrorKind {
  NotFound,
  AlreadyExists,
  PermissionDenied,
  AddressInUse,
  ConnectionRefused,
  ConnectionReset,
  BrokenPipe,
  UnexpectedEnd,
  WriteZero,
  InvalidData,
  /// Out of descriptors, buffers or memory: it passes once others free what they hold.
  OutOfResources,
  Other,
};

/// A failure of a file, a pipe, a socket or a process. It names no path: the caller adds that.
using IoError = ErrorOf<IoErrorKind>;

}  // namespace tavrin::inline base

/// An error formats as its own message, without its causes.
template <std::derived_from<tavrin::Error> E>
struct fmt::formatter<E> : fmt::formatter<fmt::string_view> {
  template <typename Context>
  auto format(const tavrin::Error& error, Context& context) const {
    return formatter<fmt::string_view>::format(error.message(), context);
  }
};
