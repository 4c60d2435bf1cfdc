#pragma once

#include "sandbox/remote/session.h"
#include "sandbox/select/resolve.h"

// The active workspace, over a session. Failures are `SelectError`s, `RemoteError`s and
// `TavrinTomlError`s, all worded for the user.
namespace tavrin::sandbox {

/// Also tells the session the active container's managed name.
Task<WorkspaceResolution> resolve_workspace(RemoteSession& session, Path config_dir);

Task<WorkspaceContainer> require_running_workspace(RemoteSession& session, Path config_dir);

/// Records the selector as the active workspace, as it is if it singles no container out.
Task<> bless_selector(RemoteSession& session, Path config_dir, std::string selector);

/// Without a selector it takes our only container, or else asks the user.
Task<WorkspaceContainer> choose_and_bless(RemoteSession& session, Path config_dir,
                                          std::optional<std::string> selector);

}  // namespace tavrin::sandbox
