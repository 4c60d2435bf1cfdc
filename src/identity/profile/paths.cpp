/*
 * Derives the paths of a profile from two folders, the home folder and the config folder. Building
 * the set just joins names. Resolving canonicalises the two folders and then builds the whole set
 * anew, so that the derived paths share the resolved prefixes.
 */
#include "identity/profile/paths.h"

#include "identity/error.h"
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

ConfigPaths config_paths_in(const Path& home_anchor, const Path& config_dir) {
  ConfigPaths paths{
      .home_anchor = home_anchor,
      .config_dir = config_dir,
      .user_ssh_config = home_anchor / ".ssh" / "config",
      .managed_ssh_config = config_dir / "tavrin-ssh.conf",
      .bridge_host_key = config_dir / "bridge" / "host_ed25519",
      .bridge_client_key = config_dir / "bridge" / "client_ed25519",
      .user_known_hosts = home_anchor / ".ssh" / "known_hosts",
  };
  // `keys_dir()` and `known_hosts_file()` read `config_dir`, so these fields are filled once the
  // initialiser has set it.
  const SshTriple triple = ssh_triple_paths(paths.keys_dir());
  paths.identity_key = triple.private_key;
  paths.user_cert = triple.certificate;
  paths.managed_known_hosts = paths.known_hosts_file();
  return paths;
}

ConfigPaths resolved_paths(const ConfigPaths& paths) {
  const Path config_dir = resolve("identity-dir", paths.config_dir);
  return config_paths_in(resolve("home", paths.home_anchor), config_dir);
}

SshTriple SshTriple::of(const Path& private_key) {
  // OpenSSH looks for a key's certificate under the key's own name plus `-cert.pub`, so these
  // endings are not free to change.
  return {.private_key = private_key,
          .public_key = private_key.with_suffix(".pub"),
          .certificate = private_key.with_suffix("-cert.pub")};
}

SshTriple ssh_triple_paths(const Path& keys_dir) {
  return SshTriple::of(keys_dir / "id_ed25519_quandel");
}

}  // namespace tavrin::identity
