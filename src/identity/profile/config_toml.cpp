/*
 * Converts an identity profile between TOML text and a `ConfigToml`. Reading goes through lists of
 * field entries, each with a key, whether it must be present, and a lambda that stores the value;
 * the `host` entry passes its nested table on to a list of its own. Writing adds the same keys one
 * by one, so a key added on one side must be added on the other to survive a round trip.
 */
#include "identity/profile/config_toml.h"

#include "base/toml.h"
#include "base/toml_writer.h"

namespace tavrin::identity {
namespace {

using enum TomlField::Presence;

ConfigHost read_host(const TomlValue& table) {
  ConfigHost host;
  table.read_table("ConfigHost",
                   {
                       {"address", Required, [&](auto& v) { host.address = v.as_string(); }},
                       {"user", Required, [&](auto& v) { host.user = v.as_string(); }},
                       {"port", Optional, [&](auto& v) { host.port = v.as_u16(); }},
                   });
  return host;
}

}  // namespace

ConfigToml parse_config_toml(std::string_view text) {
  ConfigToml config;
  read_toml(
      text,
      {
          {"schema_version", Required, [&](auto& v) { config.schema_version = v.as_u32(); }},
          {"service_url", Required, [&](auto& v) { config.service_url = v.as_string(); }},
          {"default_provisioner", Optional,
           [&](auto& v) { config.default_provisioner = v.as_string(); }},
          {"tls_trust_mode", Optional, [&](auto& v) { config.tls_trust_mode = v.as_string(); }},
          {"host", Required, [&](auto& v) { config.host = read_host(v); }},
      });
  return config;
}

std::string serialize_config_toml(const ConfigToml& config) {
  TomlWriter toml;
  toml.add("schema_version", config.schema_version);
  toml.add("service_url", config.service_url);
  toml.add("default_provisioner", config.default_provisioner);
  toml.add("tls_trust_mode", config.tls_trust_mode);
  // Keys added from here on belong to `[host]`, so top-level keys have to come before this call.
  toml.begin_table("host");
  toml.add("address", config.host.address);
  toml.add("user", config.host.user);
  toml.add("port", config.host.port);
  return toml.text();
}

}  // namespace tavrin::identity
