/*
 * Signs out and then empties the managed ssh-config, as two separate steps that pass one
 * `LogoutReport` along. An identity error in the first step or an I/O error in the second is added
 * to `failures` and the report is still returned, while a profile folder that cannot be found ends
 * either step with an `EnrollError`.
 */
#include "enrollment/logout.h"

#include "config/ssh_config.h"
#include "enrollment/error.h"
#include "platform/files.h"

namespace tavrin::enrollment {
namespace {

Task<LogoutReport> run_sign_out() {
  const identity::ConfigPaths files = require_identity_paths();
  const identity::ConfigPaths paths = made_profile_paths(files);
  LogoutReport report;
  try {
    report.signed_out =
        co_await identity::sign_out(paths, identity::SshTriple::of(files.identity_key));
  } catch (const identity::IdentityError& error) {
    // `signed_out` stays empty, which is how the report shows that this step failed.
    report.failures.push_back(error);
  }
  co_return report;
}

/// The file stays for the Include line to name. False if there is none. Throws an `IoError`.
Task<bool> empty_managed_ssh_config(Path managed_ssh_config) {
  if (!platform::file_exists(managed_ssh_config)) co_return false;
  co_await config::replace_managed_ssh_config(managed_ssh_config, "");
  co_return true;
}

Task<LogoutReport> empty_after_sign_out(LogoutReport report) {
  const Path managed_ssh_config = require_identity_paths().managed_ssh_config;
  try {
    // `emptied` stays unset both when there was no file and when the write failed; only the latter
    // adds to `failures`.
    if (co_await empty_managed_ssh_config(managed_ssh_config)) report.emptied = managed_ssh_config;
  } catch (const IoError& error) {
    report.failures.emplace_back(fmt::format("emptying {}: {}", managed_ssh_config, error));
  }
  co_return report;
}

}  // namespace

Task<LogoutReport> sign_out() { return with_enroll_errors(run_sign_out()); }

Task<LogoutReport> finish_logout(LogoutReport signed_out) {
  return with_enroll_errors(empty_after_sign_out(std::move(signed_out)));
}

}  // namespace tavrin::enrollment
