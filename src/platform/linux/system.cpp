#include "platform/system.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/environment.h"

namespace tavrin::platform {

std::optional<std::uint32_t> windows_build() { return std::nullopt; }

bool runs_elevated() { return false; }

std::optional<bool> runs_as_desktop_user() {
  // A local display ":N" or ":N.S" listens on a socket that its server, the desktop's, made.
  const std::optional<std::string> display = get_env("DISPLAY");
  if (!display || !display->starts_with(':')) return std::nullopt;
  const std::string number = display->substr(1, display->find('.') - 1);
  struct stat server{};
  if (stat(("/tmp/.X11-unix/X" + number).c_str(), &server) != 0) return std::nullopt;
  return server.st_uid == geteuid();
}

bool elevated_drives_are_shared() { return false; }

std::string decode_program_output(std::string_view bytes) { return decode_lossy(bytes); }

}  // namespace tavrin::platform
