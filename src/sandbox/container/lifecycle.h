#pragma once

#include <string>
#include <string_view>

#include "sandbox/container/error.h"
#include "sandbox/remote/probes.h"

// Creating, starting, stopping and destroying. Failures are `ContainerError`s and `RemoteError`s.
namespace tavrin::sandbox {

/// A slug of `name`, a hyphen and the suffix: at most 40 characters.
std::string container_name_for(std::string_view name, std::string_view suffix);

/// Starts it if it has stopped. Refuses one that is paused, restarting, being removed or dead.
Task<ReadyContainer> ensure_container_running(RemoteSession& session, WorkspaceContainer container,
                                              std::string principal, Progress progress);

/// For a user without a container. One of ours that has appeared meanwhile is used instead.
Task<ReadyContainer> create_or_adopt_container(RemoteSession& session, std::string principal,
                                               Progress progress);

Task<> stop_container(RemoteSession& session, std::string container_id);

/// Even one that is running.
Task<> destroy_container(RemoteSession& session, std::string container_id);

}  // namespace tavrin::sandbox
