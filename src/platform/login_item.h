#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/path.h"

// What the system starts for us when the user logs in: a value of the Run key on Windows, an XDG
// autostart entry on Linux. Reading never fails; writing and removing throw an `IoError`.
namespace tavrin::platform {

/// Its command line.
std::optional<std::string> read_login_item();

/// False when the user has switched it off in the system's settings.
bool login_item_approved();

/// What the item starts to run `executable`: on Windows its windowless twin when one lies beside
/// it, so that no console opens at login.
Path login_program(const Path& executable);

/// The new item is approved. `arguments` must need no quoting.
void write_login_item(const Path& executable, std::string_view arguments);

/// False when there was none.
bool remove_login_item();

}  // namespace tavrin::platform
