#pragma once

#include <optional>
#include <string>

#include "identity/profile/config_toml.h"
#include "identity/profile/paths.h"

namespace tavrin::identity {

/// An enrollment as it lies on disk.
struct IdentityProfile {
  ConfigToml config;
  std::optional<std::string> ca_bundle;  ///< PEM.
};

/// Throws an `IdentityError`, also when there is no profile.
IdentityProfile load_identity_profile(const ConfigPaths& paths);

/// What to throw when there is none.
[[noreturn]] void throw_no_profile();

}  // namespace tavrin::identity
