/*
 * Loads an enrollment from disk: config.toml, which must exist, and the CA bundle, which may be
 * absent. A missing file comes back as none, while one that exists but cannot be read throws.
 */
#include "identity/profile/profile.h"

#include "identity/error.h"
#include "platform/files.h"

namespace tavrin::identity {
namespace {

std::optional<std::string> read_if_exists(const Path& file) {
  try {
    return platform::read_text_file_if_exists(file);
  } catch (const IoError& error) {
    throw io_error_with_context("reading", file, error);
  }
}

ConfigToml parse_profile(std::string_view text, const Path& file) {
  try {
    ConfigToml config = parse_config_toml(text);
    // Compares with a default `ConfigToml`, so the default version and the accepted one cannot
    // drift apart. The throw below lands in this function's own handler, which adds the file name
    // and the advice.
    if (config.schema_version == ConfigToml().schema_version) return config;
    throw Error(fmt::format("unsupported schema_version {}", config.schema_version));
  } catch (const Error& error) {
    throw IdentityError::config(
        fmt::format("{}: {}; run `tavrin enroll-cert --replace` to write it anew", file, error));
  }
}

}  // namespace

IdentityProfile load_identity_profile(const ConfigPaths& paths) {
  const auto text = read_if_exists(paths.config_toml_file());
  if (!text) throw_no_profile();
  return {.config = parse_profile(*text, paths.config_toml_file()),
          .ca_bundle = read_if_exists(paths.ca_pem_file())};
}

void throw_no_profile() {
  throw IdentityError::config(
      "No identity profile configured. Run `tavrin enroll-cert '<url>#fp=<hex>' --host-address "
      "<addr>` first; ask your admin for the URL, fingerprint, and host.");
}

}  // namespace tavrin::identity
