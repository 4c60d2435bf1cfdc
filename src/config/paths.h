#pragma once

#include <optional>

#include "base/path.h"
#include "identity/profile/paths.h"

// Where our files are. A location is none when the user's profile folder cannot be resolved.
namespace tavrin::config {

/// ~/.config/vorandel/tavrin
std::optional<Path> default_config_dir();
std::optional<Path> default_keys_dir();
std::optional<Path> config_toml_path();
std::optional<Path> user_cert_path();
Path tavrin_toml_path(const Path& directory);

bool config_toml_present();
bool user_cert_present();

/// The profile in the default config dir, as spelled, so that it need not exist yet.
std::optional<identity::ConfigPaths> default_identity_paths();

/// The profile of an enrolled machine. Throws an `Error`.
identity::ConfigPaths default_profile_paths();

/// Creates the directory if need be. Throws an `IdentityError` or an `IoError`.
identity::ConfigPaths enroll_profile_paths(std::optional<Path> directory = std::nullopt);

/// Compares the spelling, in which '/' and '\' are alike and empty and "." components do not count.
bool is_same_path(const Path& a, const Path& b);

}  // namespace tavrin::config
