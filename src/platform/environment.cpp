/*
 * Builds on `get_env`, so a value that is not Unicode also gives none.
 */
#include "platform/environment.h"

namespace tavrin::platform {

std::optional<Path> get_path_env(const std::string& name) {
  auto value = get_env(name);
  if (!value || value->empty()) return std::nullopt;
  return Path(*value);
}

}  // namespace tavrin::platform
