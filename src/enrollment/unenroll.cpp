#include "enrollment/unenroll.h"

#include "config/autostart.h"
#include "config/ssh_include.h"
#include "config/state_file.h"
#include "enrollment/error.h"
#include "platform/files.h"

namespace tavrin::enrollment {
namespace {

Task<Removal> attempt(std::string name, std::string location, Task<bool> removal) {
  try {
    co_return {name, location, co_await removal};
  } catch (const Error& error) {
    co_return {name, location, std::unexpected(error)};
  }
}

Task<bool> remove_file(Path file) { co_return platform::remove_file(file); }
Task<bool> remove_login_item() { co_return config::autostart_disable(); }

}  // namespace

Task<std::vector<Removal>> unenroll() {
  // Not resolved, because the directory need not exist.
  const identity::ConfigPaths files = require_identity_paths();
  const Path& directory = files.config_dir;

  std::vector<Removal> removals;
  for (const Path& file : {files.ca_pem_file(), files.ca_fingerprint_file(),
                           files.known_hosts_file(), files.config_toml_file()}) {
    removals.push_back(co_await attempt(file.filename(), file.string(), remove_file(file)));
  }
  const Path state_file = files.tavrin_toml_file();
  removals.push_back(co_await attempt(state_file.filename(), state_file.string(),
                                      config::remove_tavrin_toml(directory)));
  removals.push_back(co_await attempt(files.managed_ssh_config.filename(),
                                      files.managed_ssh_config.string(),
                                      remove_file(files.managed_ssh_config)));
  removals.push_back(co_await attempt(
      "Include line", fmt::format("Include line in {}", files.user_ssh_config),
      config::remove_managed_include({.user_ssh_config = files.user_ssh_config,
                                      .managed_ssh_config = files.managed_ssh_config})));
  removals.push_back(co_await attempt("login item", "login item", remove_login_item()));
  co_return removals;
}

}  // namespace tavrin::enrollment
