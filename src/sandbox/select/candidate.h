#pragma once

#include <span>
#include <string>

#include "sandbox/container/workspace_container.h"

namespace tavrin::sandbox {

/// The selector that `bless` takes and records: the managed name if there is one, else the id.
std::string container_label(const WorkspaceContainer& container);

/// "<label or short id>  (<name>, <state>, <image>)"
std::string describe_candidate(const WorkspaceContainer& container);

/// `heading`, then a line "  - <description>" for each. There is no final line end.
std::string list_candidates(std::string heading, std::span<const WorkspaceContainer> candidates);

}  // namespace tavrin::sandbox
