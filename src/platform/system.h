#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What a command needs to know of the system beneath it.
namespace tavrin::platform {

/// The Windows build, as the kernel reports it whatever the manifest says (26100 is 11 24H2).
/// None on Linux.
std::optional<std::uint32_t> windows_build();

/// Whether this process holds the full half of an administrator's token that UAC split, as a
/// prompt started with "Run as administrator" does. Never on Linux, where nothing sets it apart.
bool runs_elevated();

/// Whether this process runs as the user whose desktop it is shown on, whose Explorer is meant to
/// see a drive that it maps: on Windows the user that owns the taskbar, on Linux the one that owns
/// the X display. None when that cannot be told, as without a desktop.
std::optional<bool> runs_as_desktop_user();

/// Whether Windows shows a network drive that an elevated token maps to the session's Explorer: as
/// the policy `EnableLinkedConnections` asks, when that token is the desktop user's own, whose twin
/// that is not elevated Explorer holds. Never on Linux.
bool elevated_drives_are_shared();

/// What a console program wrote: UTF-8 if it is that, else text in the console's OEM code page,
/// which Windows PowerShell writes into a pipe. Becomes UTF-8 either way.
std::string decode_program_output(std::string_view bytes);

}  // namespace tavrin::platform
