#include "config/state_file.h"

#include "async/blocking.h"
#include "config/atomic_file.h"
#include "config/paths.h"
#include "platform/files.h"

namespace tavrin::config {
namespace {

using enum TavrinTomlErrorKind;

TavrinTomlError file_error(TavrinTomlErrorKind kind, std::string_view verb, const Path& path,
                           const Error& cause) {
  return {kind, fmt::format("{} {}: {}", verb, path, cause), cause};
}

std::optional<TavrinToml> read_record(const Path& path) {
  try {
    const auto text = platform::read_text_file_if_exists(path);
    if (!text) return std::nullopt;
    return parse_tavrin_toml(*text);
  } catch (const IoError& error) {
    throw file_error(Read, "read", path, error);
  } catch (const Error& error) {
    throw file_error(Parse, "parse", path, error);
  }
}

/// Without a file, a record with no tables.
TavrinToml load_or_empty(const Path& directory) {
  return load_tavrin_toml(directory).value_or(TavrinToml{});
}

std::optional<TavrinToml> load_default_quietly() {
  const auto directory = default_config_dir();
  try {
    return directory ? load_tavrin_toml(*directory) : std::nullopt;
  } catch (const TavrinTomlError&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<TavrinToml> load_tavrin_toml(const Path& directory) {
  auto record = read_record(tavrin_toml_path(directory));
  if (record && record->auth_mode == AuthMode::Key && !record->key) {
    throw TavrinTomlError(MissingKeyBag,
                          R"(tavrin.toml says auth_mode = "key" but the [key] table is missing)");
  }
  return record;
}

std::optional<std::string> load_blessed_workspace(const Path& directory) {
  const auto workspace = load_or_empty(directory).workspace;
  if (!workspace) return std::nullopt;
  return workspace->blessed;
}

std::optional<DesiredState> load_desired_state(const Path& directory) {
  const auto workspace = load_or_empty(directory).workspace;
  return workspace ? workspace->desired : std::nullopt;
}

std::optional<GatewayBag> load_gateway_bag(const Path& directory) {
  return load_or_empty(directory).gateway;
}

std::optional<DesiredState> workspace_desired_state() {
  const auto record = load_default_quietly();
  return record && record->workspace ? record->workspace->desired : std::nullopt;
}

std::optional<AuthMode> detect_auth_mode() {
  if (config_toml_present()) return AuthMode::Cert;
  const auto record = load_default_quietly();
  if (!record) return std::nullopt;
  return record->auth_mode;
}

std::optional<TavrinToml> cert_enrollment_toml(const std::optional<TavrinToml>& existing,
                                               std::optional<GatewayBag> gateway) {
  const bool has_tables = existing && (existing->key || existing->gateway || existing->workspace);
  if (!gateway && !has_tables) return std::nullopt;
  return TavrinToml{.auth_mode = AuthMode::Cert, .gateway = std::move(gateway)};
}

Task<> save_tavrin_toml(Path directory, TavrinToml record, async::GiveUp give_up) {
  try {
    co_await write_file_atomic(tavrin_toml_path(directory), serialize_tavrin_toml(record),
                               platform::Readers::Default, std::move(give_up));
  } catch (const ReplaceError& error) {
    throw file_error(Write, "write", error.path(), error);
  } catch (const Error& error) {
    throw TavrinTomlError(Serialize, fmt::format("serialize tavrin.toml: {}", error), error);
  }
}

Task<> save_blessed_workspace(Path directory, std::string selector) {
  // Key mode always has its file, so a machine without one is in certificate mode.
  TavrinToml record = load_or_empty(directory);
  record.workspace = WorkspaceBag{.blessed = std::move(selector)};
  co_await save_tavrin_toml(directory, record);
}

Task<bool> save_desired_state(Path directory, DesiredState desired) {
  TavrinToml record = load_or_empty(directory);
  if (!record.workspace) co_return false;
  if (std::exchange(record.workspace->desired, desired) != desired) {
    co_await save_tavrin_toml(directory, record);
  }
  co_return true;
}

Task<bool> clear_blessed_workspace(Path directory) {
  TavrinToml record = load_or_empty(directory);
  if (!record.workspace) co_return false;
  record.workspace.reset();
  co_await save_tavrin_toml(directory, record);
  co_return true;
}

Task<bool> clear_workspace_if_blessed(Path directory, std::string selector) {
  TavrinToml record = load_or_empty(directory);
  if (!record.workspace || record.workspace->blessed != selector) co_return false;
  record.workspace.reset();
  co_await save_tavrin_toml(directory, record);
  co_return true;
}

Task<bool> record_gateway_host(Path directory, std::string host, std::optional<std::uint16_t> port,
                               async::GiveUp give_up) {
  TavrinToml record = load_or_empty(directory);
  if (!record.gateway) co_return false;
  record.gateway->host_address = std::move(host);
  record.gateway->host_port = port;
  co_await save_tavrin_toml(directory, record, std::move(give_up));
  co_return true;
}

Task<bool> remove_tavrin_toml(Path directory) {
  const Path path = tavrin_toml_path(directory);
  try {
    co_return co_await async::run_blocking([path] { return platform::remove_file(path); });
  } catch (const IoError& error) {
    throw file_error(Write, "write", path, error);
  }
}

}  // namespace tavrin::config
