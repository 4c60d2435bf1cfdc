#include "gui/wizard/keys.h"

#include <algorithm>

#include "config/key_pairs.h"
#include "platform/environment.h"
#include "platform/file_dialog.h"
#include "platform/files.h"

namespace tavrin::gui {
namespace {

bool is_folder(const Path& path) try {
  const auto status = platform::file_status(path);
  return status && status->type == platform::FileType::Directory;
} catch (const IoError&) {
  return false;
}

}  // namespace

std::vector<Path> scan_keypairs_in(const Path& folder) try {
  std::vector<Path> keys;
  for (const Path& entry : platform::list_directory(folder)) {
    if (const auto key = config::key_pair_from_entry(entry)) keys.push_back(*key);
  }
  std::ranges::sort(keys);
  return keys;
} catch (const IoError&) {
  return {};
}

std::vector<Path> list_ssh_keypairs() {
  const auto home = platform::profile_dir();
  return home ? scan_keypairs_in(*home / ".ssh") : std::vector<Path>{};
}

Path default_key(const std::vector<Path>& key_pairs) {
  const auto preferred = std::ranges::find(key_pairs, "id_ed25519", &Path::filename);
  if (preferred != key_pairs.end()) return *preferred;
  return key_pairs.empty() ? Path() : key_pairs.front();
}

std::optional<Path> browse_for_key() {
  const auto home = platform::profile_dir();
  return platform::choose_file(home && is_folder(*home / ".ssh") ? *home / ".ssh" : home);
}

}  // namespace tavrin::gui
