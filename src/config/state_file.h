#pragma once

#include "async/task.h"
#include "base/error.h"
#include "config/tavrin_toml.h"

// The only code that reads or replaces tavrin.toml. A missing file is never an error; any other
// failure is a `TavrinTomlError`. An update holds the folder's lock from its read to its rename, so
// that two processes that change different things at once keep both changes, and the removal holds
// it too, so that no update writes back what it read before.
namespace tavrin::config {

enum class TavrinTomlErrorKind { Read, Write, Parse, Serialize, MissingKeyBag };
using TavrinTomlError = ErrorOf<TavrinTomlErrorKind>;

std::optional<TavrinToml> load_tavrin_toml(const Path& directory);
std::optional<std::string> load_blessed_workspace(const Path& directory);
std::optional<DesiredState> load_desired_state(const Path& directory);
std::optional<GatewayBag> load_gateway_bag(const Path& directory);

/// These two look in the configuration directory, and take a damaged file for a missing one.
std::optional<DesiredState> workspace_desired_state();
std::optional<AuthMode> detect_auth_mode();

/// What a certificate-mode enrollment must save, if anything. It keeps nothing of `existing`.
std::optional<TavrinToml> cert_enrollment_toml(const std::optional<TavrinToml>& existing,
                                               std::optional<GatewayBag> gateway);

Task<> save_tavrin_toml(Path directory, TavrinToml record);

/// Creates the file if need be, and forgets the desired state of the previous choice.
Task<> save_blessed_workspace(Path directory, std::string selector);

/// Each of these is false, and writes nothing, when what it would change is not there.
Task<bool> save_desired_state(Path directory, DesiredState desired);
Task<bool> clear_blessed_workspace(Path directory);
Task<bool> clear_workspace_if_blessed(Path directory, std::string selector);
Task<bool> record_gateway_host(Path directory, std::string host, std::optional<std::uint16_t> port);
Task<bool> remove_tavrin_toml(Path directory);

/// These two are for an update of the enrollment's files as one step, within `update_locked` of the
/// directory; they take no lock.
void replace_tavrin_toml_now(const Path& directory, const TavrinToml& record);
bool remove_tavrin_toml_now(const Path& directory);

}  // namespace tavrin::config
