#pragma once

#include <string>
#include <string_view>

#include "async/task.h"
#include "base/json_fwd.h"
#include "sandbox/container/workspace_container.h"

// What `up`, `down` and `destroy` print on stdout: with `json` the given object, otherwise text.
namespace tavrin::cli {

void print_result(bool json, const Json& object, std::string_view text);

void print_container_ready(bool json, const Json& object, const sandbox::ReadyContainer& container);
void print_stopped(bool json, const Json& object, const sandbox::WorkspaceContainer& container,
                   bool was_running);
void print_destroyed(bool json, const Json& object, const sandbox::WorkspaceContainer& container);

/// An empty line, the heading and four aligned lines, the last without its line end.
std::string container_summary(std::string_view heading, std::string_view id, std::string_view name,
                              std::string_view principal, std::string_view state);

/// Warns on stderr and asks. The caller decides whether there is anybody to ask.
Task<bool> confirm_destroy(sandbox::WorkspaceContainer container);

}  // namespace tavrin::cli
