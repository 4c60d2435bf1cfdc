/*
 * Sets up process-wide state and answers questions about the environment, paths and clock. The
 * folder lookups go through get_env and accept only absolute paths, so a bad variable counts as
 * unset. start_process belongs before other code opens files or starts children, since both depend
 * on what it sets.
 */
#include "platform/environment.h"

#include <csignal>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <unistd.h>

#include "base/text.h"
#include "platform/files.h"

namespace tavrin::platform {
namespace {

std::optional<Path> absolute_path_in(const std::string& variable) {
  const auto value = get_env(variable);
  if (!value || !value->starts_with('/')) return std::nullopt;
  return Path(*value);
}

}  // namespace

std::vector<std::string> start_process(int argc, char** argv) {
  // Writing to a closed pipe then fails with EPIPE, which callers can handle, instead of ending
  // the process.
  std::signal(SIGPIPE, SIG_IGN);
  // Ignored, it would make the kernel throw our children's exit statuses away.
  std::signal(SIGCHLD, SIG_DFL);
  // A closed standard stream would otherwise become the next file that we open.
  for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    // open takes the lowest free number, so going upwards puts /dev/null exactly on the closed
    // stream.
    if (fcntl(stream, F_GETFD) == -1) open("/dev/null", O_RDWR);
  }
  return {argv, argv + argc};
}

std::optional<std::string> get_env(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // Text that is not valid UTF-8 is reported as unset.
  if (!value || !is_valid_utf8(value)) return std::nullopt;
  return value;
}

std::optional<Path> profile_dir() { return absolute_path_in("HOME"); }

std::optional<Path> local_data_dir() {
  if (auto state = absolute_path_in("XDG_STATE_HOME")) return state;
  if (const auto home = profile_dir()) return *home / ".local" / "state";
  return std::nullopt;
}

Path temp_dir() { return absolute_path_in("TMPDIR").value_or("/tmp"); }

Path current_dir() { return canonical_path("."); }

Path executable_path() { return canonical_path("/proc/self/exe"); }

std::uint32_t process_id() { return getpid(); }

std::chrono::minutes utc_offset_at(std::chrono::sys_seconds time) {
  const std::time_t seconds = time.time_since_epoch().count();
  std::tm local{};
  localtime_r(&seconds, &local);
  // tm_gmtoff counts seconds east of UTC: 19800 gives 330 minutes, and -12600 gives -210.
  return std::chrono::minutes(local.tm_gmtoff / 60);
}

}  // namespace tavrin::platform
