/*
 * Loads, changes and replaces the tavrin.toml record of one configuration folder. Loads go through
 * `read_record`, which tells a missing file (nullopt) from one that cannot be read or parsed. A
 * partial change goes through `update`, which reads the record again under the folder's lock, lets
 * a callback edit it and writes it back if the callback says so. The `_now` functions take no lock
 * themselves, so their caller has to hold it. Failures carry a `TavrinTomlErrorKind`, so that
 * callers can tell a bad read from a bad parse or write.
 */
#include "config/state_file.h"

#include <functional>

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
    // `IoError` has to be caught before the wider `Error`; in the other order a disk failure would
    // be reported as a parse failure.
    throw file_error(Read, "read", path, error);
  } catch (const Error& error) {
    throw file_error(Parse, "parse", path, error);
  }
}

/// Without a file, a record with no tables.
TavrinToml load_or_empty(const Path& directory) {
  return load_tavrin_toml(directory).value_or(TavrinToml{});
}

// Turns a `TavrinTomlError` into nullopt, so the callers cannot tell a damaged file from a missing
// one, or from having no configuration folder.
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
  // Parsing accepts auth_mode = "key" without a [key] table, since the tables are optional there.
  // After this check, whoever gets a Key record from here may use `key` without testing it.
  // Updates load through here as well, so they stop at such a file instead of writing over it.
  if (record && record->auth_mode == AuthMode::Key && !record->key) {
    throw TavrinTomlError(MissingKeyBag,
                          R"(tavrin.toml says auth_mode = "key" but the [key] table is missing)");
  }
  return record;
}

std::optional<std::string> load_blessed_workspace(const Path& directory) {
  // No file and a file without [workspace] both end as nullopt, but a damaged file throws.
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
  // config.toml decides first: while it is there the answer is Cert, even if tavrin.toml says
  // "key" or cannot be parsed.
  if (config_toml_present()) return AuthMode::Cert;
  const auto record = load_default_quietly();
  if (!record) return std::nullopt;
  return record->auth_mode;
}

std::optional<TavrinToml> cert_enrollment_toml(const std::optional<TavrinToml>& existing,
                                               std::optional<GatewayBag> gateway) {
  // nullopt means that tavrin.toml can stay as it is. An old record with a [key] table and no new
  // gateway gives a Cert record without tables, and saving that is what drops the old key. An old
  // record with no tables and no new gateway gives nullopt.
  const bool has_tables = existing && (existing->key || existing->gateway || existing->workspace);
  if (!gateway && !has_tables) return std::nullopt;
  return TavrinToml{.auth_mode = AuthMode::Cert, .gateway = std::move(gateway)};
}

namespace {

/// What an update made of the record.
struct Change {
  // `save` asks for the file to be written and `answer` is what the caller gets. They differ when
  // `save_desired_state` finds the wanted state already stored: true, with nothing to write.
  bool save = false;
  bool answer = false;
};

std::string serialized(const TavrinToml& record) {
  try {
    return serialize_tavrin_toml(record);
  } catch (const Error& error) {
    throw TavrinTomlError(Serialize, fmt::format("serialize tavrin.toml: {}", error), error);
  }
}

/// Runs `step` with the folder locked, and words a failure to replace the file.
Task<bool> in_turn(Path directory, std::function<bool()> step) {
  try {
    // Awaited inside the `try`, because a `ReplaceError` surfaces at the await. A
    // `TavrinTomlError` from the step itself passes through with its own kind.
    co_return co_await update_in_turn(std::move(directory), std::move(step));
  } catch (const ReplaceError& error) {
    throw file_error(Write, "write", error.path(), error);
  }
}

/// Runs `change` on the record, or on one with no tables if there is no file, and saves what it
/// says to save. A folder that is not there is made only for a save.
Task<bool> update(Path directory, std::function<Change(TavrinToml&)> change) {
  // With no folder, `change` is tried on an empty record first. If it wants a save, that result is
  // dropped and it runs again below, under the lock, on whatever the file holds by then. A change
  // can therefore run twice and must not move from what it captured.
  if (!platform::file_status(directory)) {
    TavrinToml empty;
    if (const Change made = change(empty); !made.save) co_return made.answer;
  }
  co_return co_await in_turn(directory, [directory, change = std::move(change)] {
    TavrinToml record = load_or_empty(directory);
    const Change made = change(record);
    // The text is complete before `replace_own_file` is entered, so a record that cannot be
    // serialized leaves the old file in place.
    if (made.save) replace_own_file(tavrin_toml_path(directory), serialized(record));
    return made.answer;
  });
}

}  // namespace

// Does not read the old record, so a table that is not in `record` is gone afterwards. To change
// one part, go through `update`.
Task<> save_tavrin_toml(Path directory, TavrinToml record) {
  // Serialized first, so that a record that cannot be touches nothing on disk.
  co_await in_turn(directory, [path = tavrin_toml_path(directory), text = serialized(record)] {
    replace_own_file(path, text);
    return true;
  });
}

Task<> save_blessed_workspace(Path directory, std::string selector) {
  // Key mode always has its file, so a machine without one is in certificate mode.
  co_await update(std::move(directory), [selector = std::move(selector)](TavrinToml& record) {
    record.workspace = WorkspaceBag{.blessed = selector};
    return Change{.save = true};
  });
}

Task<bool> save_desired_state(Path directory, DesiredState desired) {
  return update(std::move(directory), [desired](TavrinToml& record) {
    if (!record.workspace) return Change{};
    // `std::exchange` stores the new state and returns the old one. Stored Running and asked for
    // Running gives save = false; nothing stored and asked for Stopped gives save = true.
    return Change{.save = std::exchange(record.workspace->desired, desired) != desired,
                  .answer = true};
  });
}

Task<bool> clear_blessed_workspace(Path directory) {
  return update(std::move(directory), [](TavrinToml& record) {
    if (!record.workspace) return Change{};
    record.workspace.reset();
    return Change{.save = true, .answer = true};
  });
}

Task<bool> clear_workspace_if_blessed(Path directory, std::string selector) {
  return update(std::move(directory), [selector = std::move(selector)](TavrinToml& record) {
    // Compared under the lock, so a workspace that another process has blessed in the meantime is
    // kept.
    if (!record.workspace || record.workspace->blessed != selector) return Change{};
    record.workspace.reset();
    return Change{.save = true, .answer = true};
  });
}

Task<bool> record_gateway_host(Path directory, std::string host,
                               std::optional<std::uint16_t> port) {
  return update(std::move(directory), [host = std::move(host), port](TavrinToml& record) {
    if (!record.gateway) return Change{};
    record.gateway->host_address = host;
    // Set even when `port` is empty, so that the port of an earlier host never stays beside a new
    // address.
    record.gateway->host_port = port;
    return Change{.save = true, .answer = true};
  });
}

Task<bool> remove_tavrin_toml(Path directory) {
  // A folder that is not there holds no file, and is not made for the lock.
  if (!platform::file_status(directory)) co_return false;
  co_return co_await in_turn(directory, [directory] { return remove_tavrin_toml_now(directory); });
}

void replace_tavrin_toml_now(const Path& directory, const TavrinToml& record) {
  const std::string text = serialized(record);  // First, so that a failure touches nothing.
  try {
    replace_own_file(tavrin_toml_path(directory), text);
  } catch (const ReplaceError& error) {
    throw file_error(Write, "write", error.path(), error);
  }
}

bool remove_tavrin_toml_now(const Path& directory) {
  const Path path = tavrin_toml_path(directory);
  try {
    return platform::remove_file(path);
  } catch (const IoError& error) {
    // A failed removal has no kind of its own and is reported as Write.
    throw file_error(Write, "write", path, error);
  }
}

}  // namespace tavrin::config
