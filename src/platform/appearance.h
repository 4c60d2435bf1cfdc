#pragma once

namespace tavrin::platform {

/// The user's current choice for applications; on Linux a `GTK_THEME` that ends in "dark". Cheap.
bool system_prefers_dark();

/// For the windows of this thread, where the system lets a program choose.
void set_dark_title_bars(bool dark);

}  // namespace tavrin::platform
