/*
 * Lets one process per user hold the tray by binding a socket name that a second process cannot
 * bind.
 */
#include "platform/tray_instance.h"

#include <cerrno>
#include <cstddef>

#include <fmt/format.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace tavrin::platform {

bool claim_session_tray(bool /*show_other*/) {
  // An abstract socket's name is freed with the process, however it ends.
  const int claim = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (claim < 0) return true;
  sockaddr_un address{.sun_family = AF_UNIX};
  const std::string name = fmt::format("tavrin-menubar-{}", getuid());
  name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
  // The length ends with the name, since every byte counts in an abstract one: 19 characters make
  // 2 + 1 + 19 = 22.
  const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (bind(claim, reinterpret_cast<const sockaddr*>(&address), size) == 0) return true;
  const bool taken = errno == EADDRINUSE;
  close(claim);
  return !taken;
}

}  // namespace tavrin::platform
