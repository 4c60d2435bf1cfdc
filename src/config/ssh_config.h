#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "config/paths.h"
#include "config/ssh_include.h"
#include "config/tavrin_toml.h"
#include "identity/profile/config_toml.h"

// The managed ssh-config, tavrin-ssh.conf, which gives the user's `ssh` our two host aliases.
namespace tavrin::config {

inline constexpr std::string_view bouncer_alias = "tavrin-bouncer";
inline constexpr std::string_view bridge_alias = "tavrin-59";
inline constexpr std::uint16_t default_bridge_port = 2259;

/// The gateway, if it is enabled and has an address. It then stands in for the profile's host.
std::optional<identity::ConfigHost> gateway_host(const std::optional<GatewayBag>& gateway);

struct KeyModeHost {
  std::string address;
  std::string user;
  Path identity_file;
  Path known_hosts;
};

/// Both throw an `Error` for a value that would break the user's `ssh`.
std::string render_cert_mode_ssh_config(const identity::ConfigPaths& paths,
                                        const identity::ConfigHost& host);
std::string render_key_mode_ssh_config(const identity::ConfigPaths& paths, const KeyModeHost& host);

/// Writes a rendered text and has the user's own ssh-config include it. Throws an `IoError`.
Task<> write_managed_ssh_config(identity::ConfigPaths paths, std::string text);

/// Replaces the managed file alone, private as a key is. Throws an `IoError`.
Task<> replace_managed_ssh_config(Path managed_ssh_config, std::string text);

/// These two are for an update of the enrollment's files as one step, within `update_locked` of the
/// config folder and then of ~/.ssh; they take no lock. Both throw an `IoError`.
void write_managed_ssh_config_now(const SshConfigFiles& files, std::string_view text);
void replace_managed_ssh_config_now(const Path& managed_ssh_config, std::string_view text);

/// The value of the first `HostName` line, which is the bouncer's address. Never fails.
std::optional<std::string> read_managed_hostname(const Path& managed_ssh_config);

}  // namespace tavrin::config
