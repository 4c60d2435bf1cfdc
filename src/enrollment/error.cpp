/*
 * Wraps failures of other layers as `EnrollError`s that keep their cause, and supplies the
 * profile's paths, either as spelled or resolved.
 */
#include "enrollment/error.h"

#include "platform/files.h"

namespace tavrin::enrollment {

EnrollError identity_failure(const identity::IdentityError& cause) {
  return {EnrollErrorKind::Identity, fmt::format("identity flow error: {}", cause), cause};
}

EnrollError io_failure(const Error& cause) {
  return {EnrollErrorKind::Io, fmt::format("io error: {}", cause), cause};
}

identity::ConfigPaths require_identity_paths() {
  if (auto paths = config::profile_paths()) return std::move(*paths);
  throw identity_failure(
      identity::IdentityError::config("could not resolve $HOME for default identity paths"));
}

identity::ConfigPaths made_profile_paths(const identity::ConfigPaths& paths) {
  // Comes before the resolving, so that the paths are resolved against a folder that exists.
  platform::create_directories(paths.config_dir);
  return identity::resolved_paths(paths);
}

}  // namespace tavrin::enrollment
