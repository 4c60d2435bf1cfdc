#pragma once

#include <string_view>

namespace tavrin::platform {

/// The name by which a debugger and a crash dump know the calling thread. Linux keeps only its
/// first 15 bytes.
void name_this_thread(std::string_view name);

}  // namespace tavrin::platform
