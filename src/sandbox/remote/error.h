#pragma once

#include "async/task.h"
#include "link/error.h"

namespace tavrin::sandbox {

enum class RemoteErrorKind {
  HostKeyMismatch,
  VerbDisabled,
  Transitioning,
  FeatureDisabled,
  Unauthenticated,
  PrincipalDenied,
  Stub,
  NonZero,
  UpMissingContainerId,
  Io,
};

/// Every failure of the remote session. Those that the user can act on say how.
using RemoteError = ErrorOf<RemoteErrorKind>;

RemoteError remote_error_from_stub(const link::StubError& error);

/// Runs a task of the link, whose failures become `RemoteError`s.
template <typename T>
Task<T> with_remote_errors(Task<T> task) {
  try {
    co_return co_await task;
  } catch (const link::StubError& error) {
    throw remote_error_from_stub(error);
  }
}

}  // namespace tavrin::sandbox
