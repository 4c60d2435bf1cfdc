#pragma once

#include <expected>
#include <optional>

#include "cli/print/reports.h"
#include "sandbox/preflight.h"

// The first steps of the commands that talk to the host.
namespace tavrin::cli {

/// Says on stderr who and where we are, or why there is no session.
Task<std::optional<sandbox::BouncerSession>> open_session_for_command();

SessionFacts session_facts(const sandbox::BouncerSession& opened,
                           std::optional<openssh::CertValidity> cert = std::nullopt);

struct WorkspaceNeed {
  std::string_view command;  ///< Such as "down".
  bool allowed;              ///< Whether the host allows the verb that the command will run.
  bool json;
};

/// The container to work on; else the exit status, once the reason has been reported.
Task<std::expected<sandbox::WorkspaceContainer, int>> require_active_workspace(
    const sandbox::BouncerSession& opened, WorkspaceNeed need);

/// For the tray, which restores it at its next start. A failure is only a warning.
Task<> record_desired_state(Path config_dir, config::DesiredState desired);

}  // namespace tavrin::cli
