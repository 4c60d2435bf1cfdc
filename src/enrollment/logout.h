#pragma once

#include <optional>
#include <vector>

#include "async/task.h"
#include "base/error.h"
#include "base/path.h"
#include "identity/sign_in/sign_out.h"

namespace tavrin::enrollment {

struct LogoutReport {
  std::optional<identity::SignOutReport> signed_out;  ///< None if that has failed.
  std::optional<Path> emptied;
  std::vector<Error> failures;
};

/// The two steps of a logout, each taken whatever becomes of the other: it signs out, and then
/// empties the managed ssh-config. Between them the sign-out is done, and can be told. Each throws
/// an `EnrollError` only when it cannot begin.
Task<LogoutReport> sign_out();
Task<LogoutReport> finish_logout(LogoutReport signed_out);

}  // namespace tavrin::enrollment
