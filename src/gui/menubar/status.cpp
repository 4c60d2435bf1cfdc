#include "gui/menubar/status.h"

#include <array>
#include <utility>

#include "base/text.h"
#include "gui/runner/output_lines.h"
#include "logging/log.h"
#include "sandbox/status_report.h"

namespace tavrin::gui {
namespace {

using sandbox::StatusOutcome;

std::vector<SandboxCandidate> candidates_of(const sandbox::StatusReport& report) {
  std::vector<SandboxCandidate> candidates;
  candidates.reserve(report.candidates.size());
  for (const sandbox::StatusCandidate& candidate : report.candidates) {
    candidates.push_back(
        {candidate.selector, candidate.container_id, candidate.name, candidate.state});
  }
  return candidates;
}

std::optional<WallTime> expiry_of(const sandbox::StatusReport& report, WallTime now) {
  const auto expiry = report.cert ? report.cert->valid_to : std::nullopt;
  if (!expiry || *expiry <= now) return std::nullopt;
  return expiry;
}

void read_container(const sandbox::StatusReport& report, StatusSnapshot& status) {
  status.state =
      report.state == "running" ? MenubarState::SandboxRunning : MenubarState::SandboxStopped;
  status.container_name = report.container_name;
  status.container_id = report.container_id;
  status.candidates = candidates_of(report);
  status.can_start = report.can_start;
  status.can_stop = report.can_stop;
  status.can_destroy = report.can_destroy;
}

MenubarState state_of_outcome(StatusOutcome outcome, bool can_create) {
  using enum MenubarState;
  switch (outcome) {
    case StatusOutcome::NotEnrolled: return NotEnrolled;
    case StatusOutcome::NotLoggedIn: return NotLoggedIn;
    case StatusOutcome::CertExpired:
    case StatusOutcome::SessionExpired: return LoginExpired;
    case StatusOutcome::NotPresent: return can_create ? NoSandbox : NoWorkspaceGateway;
    case StatusOutcome::NeedsBless: return NeedsBless;
    case StatusOutcome::Present:
    case StatusOutcome::Unexpected: break;
  }
  return Error;
}

void read_outcome(const sandbox::StatusReport& report, StatusSnapshot& status) {
  status.state = state_of_outcome(report.outcome, status.can_create);
  if (status.state == MenubarState::NeedsBless) status.candidates = candidates_of(report);
  if (status.state == MenubarState::Error) {
    status.error = fmt::format("unexpected status output ({})", report.outcome_word);
  }
}

std::string without_tag(std::string_view line) {
  for (const std::string_view tag : {logging::console_tag, std::string_view("[tavrin]")}) {
    if (line.starts_with(tag) && line.substr(tag.size()).starts_with(' ')) {
      return std::string(line.substr(tag.size() + 1));
    }
  }
  return std::string(line);
}

}  // namespace

std::string_view state_slug(MenubarState state) {
  constexpr std::array slugs{"loading",       "not-enrolled",    "not-logged-in",
                             "login-expired", "no-sandbox",      "no-workspace-gateway",
                             "needs-bless",   "sandbox-running", "sandbox-stopped",
                             "error"};
  return slugs.at(std::to_underlying(state));
}

StatusSnapshot read_status_report(const Json& value, WallTime now) {
  const sandbox::StatusReport report = sandbox::read_status_report(value);
  StatusSnapshot status{.cert_valid_to = expiry_of(report, now),
                        .principal = report.principal,
                        .gateway = report.gateway};
  status.can_create = report.can_create.value_or(!status.gateway);
  if (report.outcome == StatusOutcome::Present) {
    read_container(report, status);
  } else {
    read_outcome(report, status);
  }
  return status;
}

std::string failure_detail(std::string_view error_output) {
  std::optional<std::string> best;
  for (const std::string_view raw : split_lines(error_output)) {
    const std::string line(trim(strip_ansi_escapes(raw)));
    if (line.starts_with(logging::console_tag) &&
        without_tag(line).starts_with(sandbox::unresolved_bearer_warning)) {
      return without_tag(line);
    }
    const bool is_verdict =
        line.starts_with("error: ") || line.starts_with("error reading config: ");
    if (is_verdict || (!best && !line.empty())) best = without_tag(line);
  }
  return best.value_or("could not reach Vorandel");
}

}  // namespace tavrin::gui
