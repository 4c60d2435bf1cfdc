/*
 * Builds the answer to "where does the user stand" twice, as a `StatusReport` for JSON and as
 * text, and prints one of them. The public functions each fill in the fields of one outcome and
 * pass both forms to a private `report`. With an open session, the overload that takes
 * `SessionFacts` adds principal and permissions first, then calls the simpler one, which adds the
 * autostart state and prints. Before there is a session, the gateway flag comes from tavrin.toml
 * or from the outcome itself.
 */
#include "cli/print/reports.h"

#include "base/json.h"
#include "base/time.h"
#include "cli/print/errors.h"
#include "cli/print/results.h"
#include "config/autostart.h"
#include "config/paths.h"
#include "config/state_file.h"
#include "platform/environment.h"
#include "sandbox/select/candidate.h"
#include "sandbox/status_report.h"

namespace tavrin::cli {
namespace {

using sandbox::StatusOutcome;
using sandbox::StatusReport;

std::optional<std::string> path_text(const std::optional<Path>& path) {
  if (!path) return std::nullopt;
  return path->string();
}

std::optional<sandbox::CertTimes> cert_times(const std::optional<openssh::CertValidity>& cert) {
  if (!cert) return std::nullopt;
  return sandbox::CertTimes{cert->valid_after, cert->valid_before};
}

// Each selector is computed against the whole list, because whether it is unique depends on the
// other containers. A selector is therefore meaningful only together with the list it came from.
std::vector<sandbox::StatusCandidate> report_candidates(Candidates candidates) {
  std::vector<sandbox::StatusCandidate> list;
  for (const sandbox::WorkspaceContainer& container : candidates) {
    list.push_back({.selector = unique_selector(candidates, container),
                    .container_id = container.id,
                    .name = container.name,
                    .state = state_word(container.state),
                    .image = container.image,
                    .tavrin_created = container.tavrin_created});
  }
  return list;
}

/// Without a session, only tavrin.toml can tell whether the host is a gateway.
bool toml_gateway_flag() {
  const auto directory = config_dir_or_report();
  try {
    const auto gateway = directory ? config::load_gateway_bag(*directory) : std::nullopt;
    return gateway && gateway->enabled;
  } catch (const config::TavrinTomlError&) {
    return false;
  }
}

// Both paths end here, so each `StatusReport` printed carries the current autostart state,
// whatever the caller had put in that field.
void report(bool json, StatusReport status, std::string_view text) {
  status.autostart = config::autostart_enabled();
  print_result(json, sandbox::status_report_json(status), text);
}

// Overwrites these three fields from the session, so callers leave them out. The permissions to
// start, stop and destroy are not set here; `report_container_present` adds them, as they concern
// an existing container.
void report(bool json, const SessionFacts& session, StatusReport status, std::string_view text) {
  status.can_create = session.permissions.can_create;
  status.gateway = session.permissions.gateway;
  status.principal = session.principal;
  report(json, std::move(status), text);
}

}  // namespace

// The UTC offset is looked up for `time` itself, not for now. Where clocks change between +01:00
// and +02:00, a summer expiry printed in winter still shows +02:00.
std::string local_timestamp(std::chrono::sys_seconds time) {
  return format_rfc3339(time, platform::utc_offset_at(time));
}

// An empty `path` means that the home directory could not be resolved. The JSON then has no path
// to give, and the text names that reason instead of a missing file.
void report_not_enrolled(bool json) {
  const auto path = config::config_toml_path();
  report(
      json,
      {.outcome = StatusOutcome::NotEnrolled,
       .gateway = toml_gateway_flag(),
       .config_toml = path_text(path)},
      fmt::format("not enrolled — {}\n"
                  "hint: run `tavrin enroll-cert <bootstrap-url> --host-address <addr>` or "
                  "`tavrin enroll-key` first.",
                  path ? fmt::format("no config.toml at {}", *path) : "could not resolve $HOME"));
}

void report_not_logged_in(bool json) {
  const auto path = config::user_cert_path();
  report(json,
         {.outcome = StatusOutcome::NotLoggedIn,
          .gateway = toml_gateway_flag(),
          .cert_path = path_text(path)},
         fmt::format(
             "not logged in — {}\nhint: run `tavrin login` first.",
             path ? fmt::format("no SSH user cert at {}", *path) : "could not resolve cert path"));
}

void report_cert_expired(bool json, const Path& cert_path, const openssh::CertValidity& cert) {
  report(json,
         {.outcome = StatusOutcome::CertExpired,
          .gateway = toml_gateway_flag(),
          .cert_path = cert_path.string(),
          .cert = cert_times(cert)},
         fmt::format("cert at {} expired at {}\nhint: run `tavrin login` to fetch a fresh cert.",
                     cert_path, local_timestamp(cert.valid_before)));
}

// `gateway` is set to true without reading tavrin.toml, since this outcome exists only for a host
// that is a gateway. A `refusal` means that the gateway turned the session down; without one, no
// session had been kept.
void report_session_expired(bool json, const std::optional<std::string>& refusal) {
  report(json, {.outcome = StatusOutcome::SessionExpired, .gateway = true, .refusal = refusal},
         fmt::format("sign-in expired — {}\n"
                     "hint: the SSH cert is still valid, but the gateway authenticates you with an "
                     "OAuth session that is gone. Run `tavrin login`.",
                     refusal ? "the gateway refused this session: " + *refusal
                             : "no retained session for this gateway"));
}

// The JSON and the text list the same candidates, so either reader can choose one to pass to
// `tavrin bless`.
void report_no_active_workspace(bool json, const SessionFacts& session, Candidates candidates) {
  report(json, session,
         {.outcome = StatusOutcome::NeedsBless, .candidates = report_candidates(candidates)},
         list_candidates("no active workspace — run `tavrin bless` to choose one of:", candidates));
}

// The certificate times go into the JSON only if the session facts hold them. With the verb "down"
// and principal `dev`, the text reads "no container exists for principal dev; nothing to down".
void report_no_container(bool json, const SessionFacts& session, std::string_view verb) {
  report(
      json, session, {.outcome = StatusOutcome::NotPresent, .cert = cert_times(session.cert)},
      fmt::format("no container exists for principal {}; nothing to {}", session.principal, verb));
}

void report_container_present(bool json, const SessionFacts& session,
                              const sandbox::WorkspaceContainer& container, Candidates candidates) {
  // Taken once, so that the JSON and the text name the same state.
  const std::string state = state_word(container.state);
  std::string text = container_summary("container present", container.id, container.name,
                                       session.principal, state);
  // `container_summary` ends without a line break, so this extra line has to begin with one.
  if (session.cert) text += "\n  cert valid until: " + local_timestamp(session.cert->valid_before);
  report(json, session,
         {.outcome = StatusOutcome::Present,
          .cert = cert_times(session.cert),
          .candidates = report_candidates(candidates),
          .container_id = container.id,
          .container_name = container.name,
          .state = state,
          .can_start = session.permissions.can_start,
          .can_stop = session.permissions.can_stop,
          .can_destroy = session.permissions.can_destroy},
         text);
}

// Goes straight to `print_result`, so the JSON object holds just the outcome and the verb, without
// autostart, gateway or principal. Unlike the other reports here it yields a failure status,
// because the requested command was not carried out.
int report_verb_disabled(bool json, std::string_view verb) {
  print_result(
      json, {{"outcome", "verb_disabled"}, {"verb", verb}},
      fmt::format(
          "`tavrin {0}` isn't available here — this bouncer advertises the `{0}` operation "
          "as disabled.\n"
          "On a Vorandel-managed workspace that means the Console owns it; use the Console.",
          verb));
  return exit_failure;
}

}  // namespace tavrin::cli
