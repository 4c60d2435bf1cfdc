/*
 * Derives the places of our files from the user's profile folder, which is looked up anew on each
 * call, or from a directory passed in. The optional results hand on a missing profile folder as
 * none, while `enrolled_profile_paths` throws for it. `is_same_path` works on text alone and does
 * not ask the file system.
 */
#include "config/paths.h"

#include "base/error.h"
#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::config {
namespace {

Path config_dir_of(const Path& profile) { return profile / ".config" / "vorandel" / "tavrin"; }

// An unknown location counts as an absent file.
bool is_present(const std::optional<Path>& path) { return path && platform::file_exists(*path); }

// Each kept component ends in '/', so a trailing separator makes no difference: `C:\a\.\b` and
// `C:/a//b/` both become `C:/a/b/`. A ".." is kept as it stands, and letter case counts.
std::string plain_spelling(const Path& path) {
  const std::string text = replace_all(path.string(), "\\", "/");
  // The loop drops the empty component before a leading '/', so the root is noted here to keep
  // `/a` apart from `a`.
  std::string plain = text.starts_with('/') ? "/" : "";
  for (const std::string_view component : split(text, '/')) {
    if (!component.empty() && component != ".") plain.append(component) += '/';
  }
  return plain;
}

}  // namespace

std::optional<Path> default_config_dir() {
  const auto profile = platform::profile_dir();
  if (!profile) return std::nullopt;
  return config_dir_of(*profile);
}

std::optional<Path> default_keys_dir() {
  const auto paths = profile_paths();
  if (!paths) return std::nullopt;
  return paths->keys_dir();
}

std::optional<Path> config_toml_path() {
  const auto paths = profile_paths();
  if (!paths) return std::nullopt;
  return paths->config_toml_file();
}

std::optional<Path> user_cert_path() {
  const auto paths = profile_paths();
  if (!paths) return std::nullopt;
  return paths->user_cert;
}

Path tavrin_toml_path(const Path& directory) {
  return identity::ConfigPaths::tavrin_toml_in(directory);
}

bool config_toml_present() { return is_present(config_toml_path()); }

bool user_cert_present() { return is_present(user_cert_path()); }

std::optional<identity::ConfigPaths> profile_paths() {
  const auto profile = platform::profile_dir();
  if (!profile) return std::nullopt;
  return identity::config_paths_in(*profile, config_dir_of(*profile));
}

identity::ConfigPaths enrolled_profile_paths() {
  const auto paths = profile_paths();
  // Not a `ProfileError`, since enrolling again would not supply a profile folder.
  if (!paths) throw Error("could not resolve $HOME for config dir");
  try {
    return identity::resolved_paths(*paths);
  } catch (const Error& error) {
    throw ProfileError(ProfileErrorKind::Unusable,
                       fmt::format("{} is not a usable identity dir ({}); re-run enroll",
                                   paths->config_dir, error));
  }
}

bool is_same_path(const Path& a, const Path& b) { return plain_spelling(a) == plain_spelling(b); }

}  // namespace tavrin::config
