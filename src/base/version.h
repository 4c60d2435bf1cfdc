#pragma once

#include <string_view>

namespace tavrin::inline base {

/// The release version, such as "0.1.0".
std::string_view program_version();

}  // namespace tavrin::inline base
