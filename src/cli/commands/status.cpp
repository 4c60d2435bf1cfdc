#include "base/text.h"
#include "cli/commands/commands.h"
#include "cli/print/errors.h"
#include "cli/session.h"
#include "config/state_file.h"
#include "enrollment/local_enrollment.h"
#include "identity/token/store.h"
#include "platform/console.h"
#include "platform/files.h"
#include "sandbox/select/workspace.h"

namespace tavrin::cli {
namespace {

using config::AuthMode;
using platform::err_line;
using Validity = std::optional<openssh::CertValidity>;

Validity load_cert_validity(const Path& file) {
  try {
    return openssh::read_cert_validity(platform::read_text_file(file));
  } catch (const IoError&) {
    return std::nullopt;
  }
}

/// A broken credential store must not hide the rest of the status.
Task<bool> may_have_retained_session() {
  try {
    co_return (co_await identity::load_token()).has_value();
  } catch (const identity::IdentityError& error) {
    sandbox::gateway_log.debug(
        fmt::format("retained-session probe failed (indeterminate): {}", error));
    co_return true;
  }
}

Task<bool> gateway_session_is_gone(const sandbox::BouncerSession& opened) {
  const sandbox::RemoteSession& session = *opened.session;
  if (opened.enrollment.mode != AuthMode::Cert || !session.advertises_data_access())
    co_return false;
  co_return session.gateway_refusal() || !co_await may_have_retained_session();
}

void print_self_test(const sandbox::Whoami& whoami) {
  err_line("[tavrin] self-test: probing bouncer via whoami…");
  err_line("[tavrin] self-test ok (bouncer {}, auth_kind={})", whoami.bouncer_version,
           whoami.auth_kind);
}

Task<int> report_workspace(const sandbox::BouncerSession& opened, Validity cert, bool json) {
  try {
    const auto [kind, active, candidates] =
        co_await resolve_workspace(*opened.session, opened.paths.config_dir);
    const SessionFacts facts = session_facts(opened, cert);
    if (active) {
      report_container_present(json, facts, *active, candidates);
    } else if (candidates.empty()) {
      report_no_container(json, facts, "status");
    } else {
      report_no_active_workspace(json, facts, candidates);
    }
    co_return exit_success;
  } catch (const sandbox::RemoteError& error) {
    co_return print_error(flatten_to_one_line(error.message()));
  }
}

}  // namespace

Task<int> run_command(Status options) {
  const bool json = options.json;
  // Without a profile folder nothing can be known, and "not enrolled" would be a guess.
  if (!config_dir_or_report()) co_return exit_failure;
  using enum enrollment::Enrollment;
  const enrollment::Enrollment enrolled = enrollment::detect_enrollment();
  if (enrolled == None || enrolled == SignedOut) {
    enrolled == SignedOut ? report_not_logged_in(json) : report_not_enrolled(json);
    co_return exit_success;
  }
  if (!json) err_line("[tavrin] mode: {}", enrolled == Certificate ? "cert" : "key");

  const Path cert_file = config::user_cert_path().value();
  const Validity cert = enrolled == Certificate ? load_cert_validity(cert_file) : std::nullopt;
  if (cert && cert->valid_before <= wall_now()) {
    report_cert_expired(json, cert_file, *cert);
    co_return exit_success;
  }

  const auto opened = co_await open_session_for_command();
  if (!opened) co_return exit_failure;
  if (co_await gateway_session_is_gone(*opened)) {
    report_session_expired(json, opened->session->gateway_refusal());
    co_return exit_success;
  }
  if (!json) print_self_test(opened->session->whoami());
  co_return co_await report_workspace(*opened, cert, json);
}

}  // namespace tavrin::cli
