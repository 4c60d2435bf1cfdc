#pragma once

#include <optional>

#include "base/error.h"
#include "base/path.h"
#include "identity/profile/paths.h"

// Where our files are. A location is none when the user's profile folder cannot be resolved.
namespace tavrin::config {

enum class ProfileErrorKind {
  NotEnrolled,
  Unusable,    ///< The profile's folder cannot be resolved.
  Unreadable,  ///< `tavrin.toml` cannot be read.
  Unparsable,  ///< `config.toml` or the certificate does not parse.
};

/// A failure of the enrollment's own files, which enrolling again mends.
using ProfileError = ErrorOf<ProfileErrorKind>;

/// ~/.config/vorandel/tavrin
std::optional<Path> default_config_dir();
std::optional<Path> default_keys_dir();
std::optional<Path> config_toml_path();
std::optional<Path> user_cert_path();
Path tavrin_toml_path(const Path& directory);

bool config_toml_present();
bool user_cert_present();

/// The paths of the profile in the default config dir, as spelled, so that nothing need exist
/// yet. This is the one way to the user's profile: a caller that needs the folder makes it, one
/// that needs links resolved passes the paths to `identity::resolved_paths`, and each words its
/// own failure when there is no profile folder.
std::optional<identity::ConfigPaths> profile_paths();

/// The resolved paths of an enrolled machine's profile, for the commands that need one. Throws a
/// `ProfileError` that tells the user to enroll again, or an `Error` without a profile folder.
identity::ConfigPaths enrolled_profile_paths();

/// Compares the spelling, in which '/' and '\' are alike and empty and "." components do not count.
bool is_same_path(const Path& a, const Path& b);

}  // namespace tavrin::config
