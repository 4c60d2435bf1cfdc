#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"

namespace tavrin::platform {

enum class Os { Windows, Linux };

#ifdef _WIN32
inline constexpr Os this_os = Os::Windows;
#else
inline constexpr Os this_os = Os::Linux;
#endif

/// Call first in `main`. Prepares the process (binary standard streams, no death by a closed pipe)
/// and returns its arguments, the program first. One that is not Unicode comes as invalid UTF-8.
std::vector<std::string> start_process(int argc, char** argv);

/// None when the variable is not set, or is not Unicode.
std::optional<std::string> get_env(const std::string& name);

/// A variable that names a file or a folder. Empty is the same as unset: it must not mean the
/// current folder.
std::optional<Path> get_path_env(const std::string& name);

/// The user's profile folder; `HOME` on Linux.
std::optional<Path> profile_dir();

/// The local application data folder; `XDG_STATE_HOME`, else ~/.local/state, on Linux.
std::optional<Path> local_data_dir();

Path temp_dir();

/// These two throw an `IoError`.
Path current_dir();
Path executable_path();

std::uint32_t process_id();

/// How far the local time zone is ahead of UTC at that time.
std::chrono::minutes utc_offset_at(std::chrono::sys_seconds time);

}  // namespace tavrin::platform
