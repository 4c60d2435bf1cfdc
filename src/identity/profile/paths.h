#pragma once

#include "base/path.h"

namespace tavrin::identity {

/// The folders and files of an identity profile. Every name in the profile folder is given here.
struct ConfigPaths {
  Path home_anchor;  ///< The user's profile folder. No trust file is written outside it.
  Path identity_dir;
  Path identity_key;
  Path user_cert;
  Path user_ssh_config;
  Path managed_ssh_config;
  Path managed_known_hosts;
  Path bridge_host_key;
  Path bridge_client_key;
  Path user_known_hosts;

  /// For the few that are given the profile folder alone.
  static Path tavrin_toml_in(const Path& identity_dir) { return identity_dir / "tavrin.toml"; }

  Path keys_dir() const { return identity_dir / "keys"; }
  Path trust_dir() const { return identity_dir / "trust"; }
  Path config_toml_file() const { return identity_dir / "config.toml"; }
  Path tavrin_toml_file() const { return tavrin_toml_in(identity_dir); }
  Path known_hosts_file() const { return identity_dir / "known_hosts"; }
  Path wizard_handoff_file() const { return identity_dir / "runtime" / "wizard-handoff"; }
  Path ca_pem_file() const { return trust_dir() / "ca.pem"; }
  Path ca_fingerprint_file() const { return trust_dir() / "ca.fp"; }
};

/// The profile in `identity_dir` of the user whose profile folder is `home_anchor`, as spelled.
ConfigPaths config_paths_in(const Path& home_anchor, const Path& identity_dir);

/// As `config_paths_in`, with every link resolved. The directory must exist. Throws an
/// `IdentityError`.
ConfigPaths resolve_config_paths(const Path& identity_dir);

/// The files of an SSH key with its certificate.
struct SshTriple {
  Path private_key;
  Path public_key;
  Path certificate;

  static SshTriple of(const Path& private_key);
};

SshTriple ssh_triple_paths(const Path& keys_dir);

}  // namespace tavrin::identity
