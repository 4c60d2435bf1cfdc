#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"
#include "sandbox/container/workspace_container.h"

// Which of the host's containers the commands work on.
namespace tavrin::sandbox {

enum class SelectErrorKind {
  NoActiveWorkspace,
  NoContainers,
  NoMatch,
  Ambiguous,
  InvalidSelection,
  NoTerminal,
  NotRunning,
};

using SelectError = ErrorOf<SelectErrorKind>;

SelectError no_containers();

using Candidates = std::span<const WorkspaceContainer>;

/// By managed name or id, else by the first 12 or more bytes of an id. Throws a `SelectError`.
const WorkspaceContainer& match_selector(Candidates candidates, std::string_view selector);

/// What to record for a container: its label, or its id if the label does not single it out.
std::string unique_selector(Candidates candidates, const WorkspaceContainer& container);

struct WorkspaceResolution {
  enum class Kind { Blessed, OnlyOne, NeedsBless, NoContainers };

  Kind kind;
  /// For `Blessed` and `OnlyOne`.
  std::optional<WorkspaceContainer> active;
  /// Every container, in the host's order.
  std::vector<WorkspaceContainer> candidates;
};

/// A `blessed` selector that matches nothing any more is ignored.
WorkspaceResolution pick_workspace(std::vector<WorkspaceContainer> candidates,
                                   const std::optional<std::string>& blessed);

}  // namespace tavrin::sandbox
