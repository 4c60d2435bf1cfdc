#pragma once

#include "async/task.h"
#include "base/error.h"
#include "config/paths.h"
#include "identity/error.h"

namespace tavrin::enrollment {

enum class EnrollErrorKind { Identity, Io, Aborted, InvalidHostAddress, MissingPrincipal };

/// The failure of a certificate-mode command.
using EnrollError = ErrorOf<EnrollErrorKind>;

EnrollError identity_failure(const identity::IdentityError& cause);
EnrollError io_failure(const Error& cause);

/// Runs a flow, and turns whatever else it fails with into an `EnrollError`.
template <typename T>
Task<T> with_enroll_errors(Task<T> flow) {
  try {
    co_return co_await flow;
  } catch (const EnrollError&) {
    throw;
  } catch (const identity::IdentityError& error) {
    throw identity_failure(error);
  } catch (const Error& error) {
    throw io_failure(error);
  }
}

/// The profile's paths, as spelled. Throws an `EnrollError` when there is no profile folder.
identity::ConfigPaths require_identity_paths();

/// Makes the profile's folder if need be, and gives its paths resolved. Throws an
/// `IdentityError` or an `IoError`.
identity::ConfigPaths made_profile_paths(const identity::ConfigPaths& paths);

}  // namespace tavrin::enrollment
