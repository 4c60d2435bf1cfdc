/*
 * Translates container states to words and back through one table, and tidies container names.
 */
#include "sandbox/container/workspace_container.h"

#include <array>
#include <utility>

#include "base/text.h"

namespace tavrin::sandbox {
namespace {

// Indexed by the value of `ContainerState`, so both must keep the same order.
constexpr std::array state_names{"Running",    "Exited",   "Created", "Paused",
                                 "Restarting", "Removing", "Dead",    "Other"};

}  // namespace

std::string_view state_name(ContainerState state) { return state_names[std::to_underlying(state)]; }

std::string state_word(ContainerState state) { return to_ascii_lower(state_name(state)); }

std::string without_leading_slashes(std::string name) {
  // "/web" becomes "web". A name of slashes alone finds npos and is erased whole.
  return name.erase(0, name.find_first_not_of('/'));
}

ContainerState parse_container_state(std::string_view word) {
  for (std::size_t i = 0; i < state_names.size(); ++i) {
    const auto state = static_cast<ContainerState>(i);
    if (word == state_word(state)) return state;
  }
  return ContainerState::Other;
}

}  // namespace tavrin::sandbox
