#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavrin::identity {

struct ConfigHost {
  std::string address;
  std::string user;
  std::optional<std::uint16_t> port;

  bool operator==(const ConfigHost&) const = default;
};

/// The identity profile, config.toml.
struct ConfigToml {
  std::uint32_t schema_version = 1;
  std::string service_url;
  std::optional<std::string> default_provisioner;
  std::optional<std::string> tls_trust_mode;
  ConfigHost host;

  bool operator==(const ConfigToml&) const = default;
};

/// Both throw an `Error` that names no file.
ConfigToml parse_config_toml(std::string_view text);
std::string serialize_config_toml(const ConfigToml& config);

}  // namespace tavrin::identity
