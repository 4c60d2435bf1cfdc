#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"

// The one line that we keep in the user's own ~/.ssh/config.
namespace tavrin::config {

inline constexpr std::string_view managed_include_line =
    "Include ~/.config/vorandel/tavrin/tavrin-ssh.conf";

/// Whether the line includes the managed file. `profile` is what "~" stands for.
bool is_managed_include_line(std::string_view line, const Path& managed_ssh_config,
                             const std::optional<Path>& profile);

/// Whether such a line comes before the first `Host` or `Match`, which would confine it.
bool has_managed_include(std::string_view text, const Path& managed_ssh_config,
                         const std::optional<Path>& profile);

/// Without such lines, and without the empty line after a leading one. Every other byte stays.
std::string without_managed_include(std::string_view bytes, const Path& managed_ssh_config,
                                    const std::optional<Path>& profile);

struct SshConfigFiles {
  Path user_ssh_config;
  Path managed_ssh_config;
};

/// Makes the Include the file's first line, unless it has one. True if the file was rewritten.
/// Throws an `IoError`. Within `update_locked` of the file's folder.
bool install_managed_include(const SshConfigFiles& files);

/// Takes every such line out. True if there was one. Throws an `IoError`. Within `update_locked`
/// of the file's folder.
bool remove_managed_include(const SshConfigFiles& files);

}  // namespace tavrin::config
