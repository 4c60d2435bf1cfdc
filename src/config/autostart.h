#pragma once

#include <optional>
#include <string_view>

#include "base/error.h"
#include "base/path.h"

// Starting the tray when the user logs in.
namespace tavrin::config {

enum class AutostartErrorKind { CurrentExe, Io };
using AutostartError = ErrorOf<AutostartErrorKind>;

/// False also when the user has switched the login item off in the system's settings.
bool autostart_enabled();

/// Also undoes such a switching off.
void autostart_enable(const Path& executable);

/// `autostart_enable` for the running executable.
void autostart_register();

/// False when there was no login item.
bool autostart_disable();

/// Follows an executable that has moved, unless it is a development build. Warns on stderr.
void refresh_login_item();

std::optional<Path> parse_login_item_exe(std::string_view command_line);

}  // namespace tavrin::config
