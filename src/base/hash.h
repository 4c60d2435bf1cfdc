#pragma once

#include <string>
#include <string_view>

namespace tavrin::inline base {

/// The 32 bytes of the digest.
std::string sha256(std::string_view bytes);

}  // namespace tavrin::inline base
