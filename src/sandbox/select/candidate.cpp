#include "sandbox/select/candidate.h"

#include <fmt/format.h>

#include "base/text.h"

namespace tavrin::sandbox {

std::string container_label(const WorkspaceContainer& container) {
  const std::string_view name = container.managed_name ? trim(*container.managed_name) : "";
  return name.empty() ? container.id : std::string(name);
}

std::string describe_candidate(const WorkspaceContainer& container) {
  constexpr std::size_t short_id_length = 12;
  const std::string label = container_label(container);
  return fmt::format(
      "{}  ({}, {}, {})", label == container.id ? first_characters(label, short_id_length) : label,
      container.name, state_word(container.state), container.image.empty() ? "-" : container.image);
}

std::string list_candidates(std::string heading, std::span<const WorkspaceContainer> candidates) {
  for (const WorkspaceContainer& candidate : candidates) {
    heading += "\n  - " + describe_candidate(candidate);
  }
  return heading;
}

}  // namespace tavrin::sandbox
