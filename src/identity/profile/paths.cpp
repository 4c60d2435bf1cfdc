#include "identity/profile/paths.h"

#include "identity/error.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::identity {
namespace {

Path resolve(std::string_view role, const Path& path) {
  try {
    return platform::canonical_path(path);
  } catch (const IoError& error) {
    throw IdentityError::config(
        fmt::format("{} path {} could not be resolved: {}", role, path, error));
  }
}

}  // namespace

ConfigPaths resolve_config_paths(const Path& identity_dir) {
  const auto home = platform::profile_dir();
  if (!home) throw IdentityError::config("could not resolve $HOME");
  const Path resolved = resolve("identity-dir", identity_dir);
  return {.home_anchor = resolve("home", *home), .identity_dir = resolved};
}

SshTriple SshTriple::of(const Path& private_key) {
  return {.private_key = private_key,
          .public_key = private_key.with_suffix(".pub"),
          .certificate = private_key.with_suffix("-cert.pub")};
}

SshTriple ssh_triple_paths(const Path& keys_dir) {
  return SshTriple::of(keys_dir / "id_ed25519_quandel");
}

}  // namespace tavrin::identity
