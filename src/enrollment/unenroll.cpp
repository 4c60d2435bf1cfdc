#include "enrollment/unenroll.h"

#include <functional>

#include "config/atomic_file.h"
#include "config/autostart.h"
#include "config/ssh_include.h"
#include "config/state_file.h"
#include "enrollment/error.h"
#include "platform/files.h"

namespace tavrin::enrollment {
namespace {

Removal attempt(std::string name, std::string location, const std::function<bool()>& removal) {
  Removal done{.name = std::move(name), .location = std::move(location), .was_present = false};
  try {
    done.was_present = removal();
  } catch (const Error& error) {
    done.was_present = std::unexpected(error);
  }
  return done;
}

Removal remove_file(const Path& file) {
  return attempt(file.filename(), file.string(), [&] { return platform::remove_file(file); });
}

/// What to remove, and which of the folders are locked: one that is not there is not made.
struct Enrolled {
  identity::ConfigPaths files;
  bool ssh_folder_locked = false;
};

/// Within the locks. Each failure stops nothing else.
std::vector<Removal> remove_enrollment(const Enrolled& enrolled) {
  const identity::ConfigPaths& files = enrolled.files;
  std::vector<Removal> removals;
  for (const Path& file : {files.ca_pem_file(), files.ca_fingerprint_file(),
                           files.known_hosts_file(), files.config_toml_file()}) {
    removals.push_back(remove_file(file));
  }
  const Path state_file = files.tavrin_toml_file();
  removals.push_back(attempt(state_file.filename(), state_file.string(),
                             [&] { return config::remove_tavrin_toml_now(files.config_dir); }));
  removals.push_back(remove_file(files.managed_ssh_config));
  removals.push_back(
      attempt("Include line", fmt::format("Include line in {}", files.user_ssh_config), [&] {
        return enrolled.ssh_folder_locked &&
               config::remove_managed_include({.user_ssh_config = files.user_ssh_config,
                                               .managed_ssh_config = files.managed_ssh_config});
      }));
  return removals;
}

/// The rename of ~/.ssh/config; the rest only removes.
constexpr Duration removal_time_limit = platform::rename_time_limit + 1s;

}  // namespace

Task<std::vector<Removal>> unenroll() {
  // Not resolved, because the directory need not exist.
  Enrolled enrolled{.files = require_identity_paths()};
  const identity::ConfigPaths& files = enrolled.files;
  const Path ssh_folder = files.user_ssh_config.parent_path();
  std::vector<Path> folders;
  if (platform::file_status(files.config_dir)) folders.push_back(files.config_dir);
  enrolled.ssh_folder_locked = platform::file_status(ssh_folder).has_value();
  if (enrolled.ssh_folder_locked) folders.push_back(ssh_folder);
  // A stop until both locks are granted leaves the enrollment whole; once they are, it is removed.
  std::vector<platform::FolderLock> locks = co_await config::lock_folders(std::move(folders));
  std::vector<Removal> removals = co_await config::update_locked(
      {"the enrollment is removed", removal_time_limit}, std::move(locks),
      [enrolled] { return remove_enrollment(enrolled); });
  removals.push_back(
      attempt("login item", "login item", [] { return config::autostart_disable(); }));
  co_return removals;
}

}  // namespace tavrin::enrollment
