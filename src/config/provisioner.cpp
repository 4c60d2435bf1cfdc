/*
 * Changes one setting of the enrolled profile's config.toml by reading, parsing, serializing and
 * writing it in turn.
 */
#include "config/provisioner.h"

#include "base/error.h"
#include "config/paths.h"
#include "identity/profile/config_toml.h"
#include "identity/profile/trust_file.h"
#include "platform/files.h"

namespace tavrin::config {
namespace {

// Puts the stage before the message, as in `parse config.toml: ...`. The error's own type is lost,
// so a caller sees a plain `Error`.
auto step(std::string_view verb, auto action) {
  try {
    return action();
  } catch (const Error& error) {
    throw Error(fmt::format("{} config.toml: {}", verb, error));
  }
}

}  // namespace

void record_default_provisioner(std::string_view provisioner) {
  // Stays outside `step`, so a `ProfileError` reaches the caller with its kind.
  const identity::ConfigPaths paths = enrolled_profile_paths();
  const Path file = paths.config_toml_file();
  std::string text = step("read", [&] { return platform::read_text_file(file); });
  auto profile = step("parse", [&] { return identity::parse_config_toml(text); });
  profile.default_provisioner = provisioner;
  text = step("serialize", [&] { return identity::serialize_config_toml(profile); });
  step("write", [&] { identity::write_trust_file_atomic(paths.home_anchor, file, text); });
}

}  // namespace tavrin::config
