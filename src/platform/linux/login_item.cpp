/*
 * Starts the program at login through a desktop entry in the user's autostart folder. Writing,
 * reading and removing all find the entry through entry_path, and the escapes table serves both to
 * encode the program path and to decode the command.
 */
#include "platform/login_item.h"

#include "base/text.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::platform {
namespace {

Path entry_path() {
  const Path entry = "autostart/VorandelConnector.desktop";
  const Path config_home = get_env("XDG_CONFIG_HOME").value_or("");
  // A relative value is passed over, or the entry's place would depend on the current directory.
  if (config_home.is_absolute()) return config_home / entry;
  if (const auto home = profile_dir()) return *home / ".config" / entry;
  throw IoError(IoErrorKind::NotFound, "could not resolve the home directory");
}

// The first line with the key wins, whatever its group. Splitting at the first equals sign keeps
// later ones: "Exec=a --x=1" gives "a --x=1". An unreadable entry looks the same as a missing key.
std::optional<std::string> read_key(std::string_view key) {
  try {
    const std::string entry = read_text_file(entry_path());
    for (const std::string_view line : split_lines(entry)) {
      const std::size_t equals = line.find('=');
      if (equals != std::string_view::npos && trim(line.substr(0, equals)) == key) {
        return std::string(trim(line.substr(equals + 1)));
      }
    }
  } catch (const IoError&) {
  }
  return std::nullopt;
}

/// Inside the quotes of `Exec`, whose backslashes the entry's own syntax doubles once more.
constexpr std::pair<std::string_view, std::string_view> escapes[] = {
    {"\\", R"(\\\\)"}, {"\"", R"(\\")"}, {"`", R"(\\`)"},
    {"$", R"(\\$)"},   {"%", "%%"},      {"\n", R"(\n)"},
};

}  // namespace

Path login_program(const Path& executable) { return executable; }

std::optional<std::string> read_login_item() {
  auto command = read_key("Exec");
  if (!command) return std::nullopt;
  for (const auto& [plain, escaped] : escapes) *command = replace_all(*command, escaped, plain);
  return command;
}

bool login_item_approved() {
  // A missing key differs from both strings, so it counts as approval.
  return read_key("Hidden") != "true" && read_key("X-GNOME-Autostart-enabled") != "false";
}

void write_login_item(const Path& executable, std::string_view arguments) {
  std::string program = executable.string();
  // The backslash comes first in the table; later, it would double the backslashes that the other
  // escapes add. A percent sign is doubled, so "50%" becomes "50%%".
  for (const auto& [plain, escaped] : escapes) program = replace_all(program, plain, escaped);
  const Path path = entry_path();
  create_directories(path.parent_path());
  // Written in the same folder, so that the rename stays within one file system and readers see
  // either the old entry or the whole new one.
  const TempFile entry(
      path.parent_path(), ".tavrin-",
      fmt::format("[Desktop Entry]\nType=Application\nName=Vorandel Connector\nExec=\"{}\" {}\n",
                  program, arguments));
  rename_replacing(entry.path(), path);
}

bool remove_login_item() { return remove_file(entry_path()); }

}  // namespace tavrin::platform
