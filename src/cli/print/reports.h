#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/path.h"
#include "openssh/certificate.h"
#include "sandbox/container/workspace_container.h"
#include "sandbox/remote/permissions.h"
#include "sandbox/select/resolve.h"

// Where the user stands, on stdout: with `json` one object, which the tray reads, otherwise text.
namespace tavrin::cli {

std::string local_timestamp(std::chrono::sys_seconds time);

void report_not_enrolled(bool json);
void report_not_logged_in(bool json);
void report_cert_expired(bool json, const Path& cert_path, const openssh::CertValidity& cert);
void report_session_expired(bool json, const std::optional<std::string>& refusal);

/// What is known once a session to the host is open.
struct SessionFacts {
  std::string principal;
  std::optional<openssh::CertValidity> cert;
  sandbox::SessionPermissions permissions;
};

using sandbox::Candidates;

void report_no_active_workspace(bool json, const SessionFacts& session, Candidates candidates);

/// `verb` is the command that has nothing to work on.
void report_no_container(bool json, const SessionFacts& session, std::string_view verb);

void report_container_present(bool json, const SessionFacts& session,
                              const sandbox::WorkspaceContainer& container, Candidates candidates);

/// Returns `exit_failure`.
int report_verb_disabled(bool json, std::string_view verb);

}  // namespace tavrin::cli
