#pragma once

#include <expected>
#include <string>
#include <vector>

#include "async/task.h"
#include "base/error.h"

namespace tavrin::enrollment {

struct Removal {
  std::string name;      ///< Short, such as "tavrin.toml".
  std::string location;  ///< In full.
  std::expected<bool, Error> was_present;
};

/// Removes the enrollment of either mode, the managed ssh-config with its Include line, and the
/// login item. Every key stays. One failure stops nothing else; it throws an `EnrollError` only
/// when it cannot begin.
Task<std::vector<Removal>> unenroll();

}  // namespace tavrin::enrollment
