#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "base/error.h"
#include "base/path.h"

namespace tavrin::enrollment {

enum class EnrollKeyErrorKind {
  Bootstrap,
  InvalidHost,
  AlreadyCertMode,
  IdentityMissing,
  IdentityNotFile,
  IdentityStat,
  PermissionsRefused,
  RestrictFailed,
  FingerprintMismatch,
  PinConflict,
  Identity,
  HomeUnresolved,
  PathsUnresolved,
  TavrinToml,
  SshConfig,
  Whoami,
};

using EnrollKeyError = ErrorOf<EnrollKeyErrorKind>;

struct EnrollKeyRequest {
  std::string bootstrap;
  Path identity_file;
  std::string host_user;
  bool replace = false;        ///< The pin of another key may be replaced.
  bool fix_key_perms = false;  ///< A key that others can read is restricted without a question.
};

struct EnrollKeyOutcome {
  std::string host;
  std::string fingerprint;
  /// Of the key that was pinned before, even if it is the same one.
  std::optional<std::string> prior_fingerprint;
  std::string principal;
  std::string bouncer;
};

/// Pins the host's key, records the user's own key as the credential and tries it, with progress on
/// stderr. Nothing is recorded unless the host has the expected key. Throws an `EnrollKeyError` or
/// a `KeyscanError`.
Task<EnrollKeyOutcome> enroll_key_flow(EnrollKeyRequest request);

}  // namespace tavrin::enrollment
