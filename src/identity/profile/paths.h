#pragma once

#include "base/path.h"

namespace tavrin::identity {

/// The folders and files of an identity profile. Every name in the config folder is given here.
struct ConfigPaths {
  Path home_anchor;  ///< The user's profile folder. No trust file is written outside it.
  Path config_dir;
  Path identity_key;
  Path user_cert;
  Path user_ssh_config;
  Path managed_ssh_config;
  Path managed_known_hosts;
  Path bridge_host_key;
  Path bridge_client_key;
  Path user_known_hosts;

  /// For the few that are given the config folder alone.
  static Path tavrin_toml_in(const Path& config_dir) { return config_dir / "tavrin.toml"; }

  Path keys_dir() const { return config_dir / "keys"; }
  Path trust_dir() const { return config_dir / "trust"; }
  Path config_toml_file() const { return config_dir / "config.toml"; }
  Path tavrin_toml_file() const { return tavrin_toml_in(config_dir); }
  Path known_hosts_file() const { return config_dir / "known_hosts"; }
  Path wizard_handoff_file() const { return config_dir / "runtime" / "wizard-handoff"; }
  Path ca_pem_file() const { return trust_dir() / "ca.pem"; }
  Path ca_fingerprint_file() const { return trust_dir() / "ca.fp"; }
};

/// The profile in `config_dir` of the user whose profile folder is `home_anchor`, as spelled.
/// Code that needs the user's own profile asks `config::profile_paths` for it.
ConfigPaths config_paths_in(const Path& home_anchor, const Path& config_dir);

/// The same profile with every link of its two folders resolved, as the trust files' checks
/// compare them. The config folder must exist. Throws an `IdentityError`.
ConfigPaths resolved_paths(const ConfigPaths& paths);

/// The files of an SSH key with its certificate.
struct SshTriple {
  Path private_key;
  Path public_key;
  Path certificate;

  static SshTriple of(const Path& private_key);
};

SshTriple ssh_triple_paths(const Path& keys_dir);

}  // namespace tavrin::identity
