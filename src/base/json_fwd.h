#pragma once

#include <nlohmann/json_fwd.hpp>

namespace tavrin::inline base {

using Json = nlohmann::json;

}  // namespace tavrin::inline base
