#include "gui/menubar/status.h"

#include <array>
#include <utility>

#include "base/json.h"
#include "base/text.h"
#include "gui/runner/output_lines.h"

namespace tavrin::gui {
namespace {

const Json& member(const Json& object, const char* key) {
  static const Json absent;
  const auto found = object.find(key);
  return found == object.end() ? absent : *found;
}

std::optional<std::string> text(const Json& object, const char* key) {
  const Json& value = member(object, key);
  if (!value.is_string()) return std::nullopt;
  return json_as<std::string>(value);
}

bool flag(const Json& object, const char* key, bool otherwise) {
  const Json& value = member(object, key);
  return value.is_boolean() ? json_as<bool>(value) : otherwise;
}

std::vector<SandboxCandidate> read_candidates(const Json& report) {
  const Json& entries = member(report, "candidates");
  if (!entries.is_array()) return {};
  std::vector<SandboxCandidate> candidates;
  for (const Json& entry : entries) {
    const auto selector = text(entry, "selector");
    const auto name = text(entry, "name");
    const auto state = text(entry, "state");
    if (selector && name && state) {
      candidates.push_back({*selector, text(entry, "container_id").value_or(""), *name, *state});
    }
  }
  return candidates;
}

std::optional<WallTime> read_expiry(const Json& report, WallTime now) {
  const auto expiry = parse_rfc3339(text(member(report, "cert"), "valid_to").value_or(""));
  if (!expiry || *expiry <= now) return std::nullopt;
  return expiry;
}

void read_container(const Json& report, StatusSnapshot& status) {
  status.state = text(report, "state") == "running" ? MenubarState::SandboxRunning
                                                    : MenubarState::SandboxStopped;
  status.container_name = text(report, "container_name");
  status.container_id = text(report, "container_id");
  status.candidates = read_candidates(report);
  status.can_start = flag(report, "can_start", true);
  status.can_stop = flag(report, "can_stop", true);
  status.can_destroy = flag(report, "can_destroy", false);
}

MenubarState state_of_outcome(std::string_view outcome, bool can_create) {
  using enum MenubarState;
  if (outcome == "not_enrolled") return NotEnrolled;
  if (outcome == "not_logged_in") return NotLoggedIn;
  if (outcome == "cert_expired" || outcome == "session_expired") return LoginExpired;
  if (outcome == "not_present") return can_create ? NoSandbox : NoWorkspaceGateway;
  return outcome == "needs_bless" ? NeedsBless : Error;
}

void read_outcome(const Json& report, StatusSnapshot& status) {
  const std::string outcome = text(report, "outcome").value_or("no outcome");
  status.state = state_of_outcome(outcome, status.can_create);
  if (status.state == MenubarState::NeedsBless) status.candidates = read_candidates(report);
  if (status.state == MenubarState::Error) {
    status.error = fmt::format("unexpected status output ({})", outcome);
  }
}

std::string without_tag(std::string_view line) {
  for (const std::string_view tag : {"[identity] ", "[tavrin] "}) {
    if (line.starts_with(tag)) return std::string(line.substr(tag.size()));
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

StatusSnapshot read_status_report(const Json& report, WallTime now) {
  StatusSnapshot status{.cert_valid_to = read_expiry(report, now),
                        .principal = text(report, "principal"),
                        .gateway = flag(report, "gateway", false)};
  status.can_create = flag(report, "can_create", !status.gateway);
  if (flag(report, "present", false)) {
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
    if (line.starts_with("[identity] gateway access-token resolution failed")) {
      return without_tag(line);
    }
    const bool is_verdict =
        line.starts_with("error: ") || line.starts_with("error reading config: ");
    if (is_verdict || (!best && !line.empty())) best = without_tag(line);
  }
  return best.value_or("could not reach Vorandel");
}

}  // namespace tavrin::gui
