#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "sandbox/remote/probes.h"
#include "sandbox/select/resolve.h"

// What `up` does with the workspace that it found. Failures are `ContainerError`s and
// `RemoteError`s.
namespace tavrin::sandbox {

enum class UpStep {
  Reuse,   ///< The active container, started if it has stopped.
  Create,  ///< For a user without a container.
  Choose,  ///< None is active, and a container that we did not create is never adopted.
};

struct UpPlan {
  UpStep step;
  /// The verb that the step needs and the host does not allow.
  std::optional<std::string_view> withheld_verb;
};

UpPlan plan_up(const WorkspaceResolution& found, const link::proto::EffectiveCapabilities& allowed);

/// A container that has served the user so far comes up even without the two servers: a server
/// that cannot be provisioned is a warning to `progress`.
Task<ReadyContainer> reuse_container(RemoteSession& session, WorkspaceContainer container,
                                     std::string principal, Progress progress);

/// Provisions both servers, or fails.
Task<ReadyContainer> create_container(RemoteSession& session, std::string principal,
                                      Progress progress);

}  // namespace tavrin::sandbox
