#include "enrollment/logout.h"

#include "config/ssh_config.h"
#include "enrollment/error.h"
#include "platform/files.h"

namespace tavrin::enrollment {
namespace {

Task<LogoutReport> run_logout() {
  const identity::ConfigPaths files = require_identity_paths();
  const identity::ConfigPaths paths = made_profile_paths(files);
  LogoutReport report;
  try {
    report.signed_out =
        co_await identity::sign_out(paths, identity::SshTriple::of(files.identity_key));
  } catch (const identity::IdentityError& error) {
    report.failures.push_back(error);
  }
  try {
    if (co_await empty_managed_ssh_config(files.managed_ssh_config)) {
      report.emptied = files.managed_ssh_config;
    }
  } catch (const IoError& error) {
    report.failures.emplace_back(fmt::format("emptying {}: {}", files.managed_ssh_config, error));
  }
  co_return report;
}

}  // namespace

Task<LogoutReport> logout() { return with_enroll_errors(run_logout()); }

Task<bool> empty_managed_ssh_config(Path managed_ssh_config) {
  if (!platform::file_exists(managed_ssh_config)) co_return false;
  co_await config::replace_managed_ssh_config(managed_ssh_config, "");
  co_return true;
}

}  // namespace tavrin::enrollment
