#include "enrollment/error.h"

namespace tavrin::enrollment {

EnrollError identity_failure(const identity::IdentityError& cause) {
  return {EnrollErrorKind::Identity, fmt::format("identity flow error: {}", cause), cause};
}

EnrollError io_failure(const Error& cause) {
  return {EnrollErrorKind::Io, fmt::format("io error: {}", cause), cause};
}

identity::ConfigPaths require_identity_paths() {
  if (auto paths = config::default_identity_paths()) return std::move(*paths);
  throw identity_failure(
      identity::IdentityError::config("could not resolve $HOME for default identity paths"));
}

}  // namespace tavrin::enrollment
