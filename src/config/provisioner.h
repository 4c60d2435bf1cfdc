#pragma once

#include <string_view>

namespace tavrin::config {

/// Loads the profile's config.toml and saves it with this default provisioner. Blocks; throws an
/// `Error`.
void record_default_provisioner(std::string_view provisioner);

}  // namespace tavrin::config
