/*
 * Enrolls this machine in key mode from a bootstrap string and an identity file. `enroll` checks
 * both, refuses a machine that is in certificate mode, and compares the live host key with the
 * fingerprint in the string. `write_enrollment` then locks two folders and writes the pin,
 * tavrin.toml and the ssh-config as one step, and a whoami probe goes through what was saved. The
 * key that `verified_host_key` compared is handed on to `pin_bouncer_key` and not scanned again,
 * so the pinned key is the checked one. `enroll_key_flow` gives errors from other modules an
 * `EnrollKeyErrorKind`.
 */
#include "enrollment/enroll_key.h"

#include "base/text.h"
#include "config/atomic_file.h"
#include "config/bootstrap_string.h"
#include "config/ssh_config.h"
#include "config/state_file.h"
#include "enrollment/error.h"
#include "enrollment/identity_file.h"
#include "identity/error.h"
#include "identity/profile/host_pin.h"
#include "openssh/key_scan.h"
#include "platform/console.h"
#include "sandbox/preflight.h"

namespace tavrin::enrollment {
namespace {

using enum EnrollKeyErrorKind;
using config::bouncer_alias;
using platform::err_line;

// Shared by `render_ssh_config` and the `IoError` case of `enroll_key_flow`, so that both report
// the same failure in the same words.
constexpr auto ssh_config_failure = "could not install managed ssh-config";

EnrollKeyError failure(EnrollKeyErrorKind kind, std::string_view what, const Error& cause) {
  return {kind, fmt::format("{}: {}", what, cause), cause};
}

config::KeyModeBootstrap read_bootstrap(std::string_view text) {
  config::KeyModeBootstrap bootstrap = config::parse_bootstrap_string(text);
  // The parser lets brackets through, which neither the scan nor `HostName` takes.
  if (!is_alnum_or(bootstrap.host, ".-:_")) {
    // A bare IPv6 address such as `::1` passes, since ':' is in the list, but `[::1]` ends here.
    throw EnrollKeyError(InvalidHost,
                         fmt::format("invalid host {} in bootstrap: must be a literal hostname or "
                                     "IP (letters, digits, '.', '-', ':', '_' only)",
                                     debug_quote(bootstrap.host)));
  }
  return bootstrap;
}

identity::ConfigPaths open_key_mode_profile() {
  const auto paths = config::profile_paths();
  if (!paths) {
    throw EnrollKeyError(HomeUnresolved,
                         "could not resolve tavrin config paths: $HOME missing or unreadable");
  }
  identity::ConfigPaths profile = made_profile_paths(*paths);
  // config.toml is the mark of certificate mode. Tested before the host is scanned, so a refusal
  // costs no network traffic and leaves the certificate profile as it is.
  if (platform::file_exists(profile.config_toml_file())) {
    throw EnrollKeyError(
        AlreadyCertMode,
        fmt::format("already enrolled in cert mode (config.toml present at {}); run `tavrin "
                    "unenroll` first if you want to switch to key mode",
                    profile.config_toml_file()));
  }
  return profile;
}

// Takes `bootstrap` by value, so the coroutine owns it across the scan. The result is the scanned
// key itself, for the caller to pin.
Task<openssh::PublicKey> verified_host_key(config::KeyModeBootstrap bootstrap) {
  err_line("[enroll-key] scanning {} for the live ed25519 host key…", bootstrap.host);
  openssh::PublicKey key = co_await openssh::scan_ed25519_host_key(bootstrap.host);
  // Both fingerprints are printed before they are compared, so that the user sees them whether or
  // not they match.
  err_line("[enroll-key] expected: {}", bootstrap.fingerprint);
  err_line("[enroll-key] live:     {}", key.fingerprint());
  if (key.fingerprint() != bootstrap.fingerprint) {
    throw EnrollKeyError(FingerprintMismatch,
                         fmt::format("live host fingerprint does not match bootstrap; expected {}, "
                                     "got {}. Do NOT proceed — talk to your admin.",
                                     bootstrap.fingerprint, key.fingerprint()));
  }
  co_return key;
}

identity::PinReport pin_bouncer_key(const identity::ConfigPaths& profile,
                                    const openssh::PublicKey& key, bool replace) {
  // Runs under the folder lock, so no other enrollment that takes the lock can change the pin
  // between this read and the write below. No earlier pin, or the same key again, goes straight
  // through; a different key needs `replace`.
  const auto prior = identity::pinned_fingerprint(profile, bouncer_alias);
  if (prior && *prior != key.fingerprint() && !replace) {
    throw EnrollKeyError(PinConflict,
                         fmt::format("a different key is already pinned for `{}` (prior {}, new "
                                     "{}); pass --replace to rotate",
                                     bouncer_alias, *prior, key.fingerprint()));
  }
  return identity::pin_host_key(profile, bouncer_alias, key.to_openssh());
}

/// All that the enrollment is made of.
struct KeyEnrollment {
  // `profile` comes from `made_profile_paths` and `paths` straight from `config::profile_paths`.
  // The pin uses the first; the locks, tavrin.toml and the ssh-config use the second.
  identity::ConfigPaths profile;  ///< Resolved, for the pin.
  identity::ConfigPaths paths;    ///< As spelled.
  openssh::PublicKey host_key;
  bool replace = false;
  config::TavrinToml record;
  std::string ssh_config;
};

/// The renames of known_hosts, tavrin.toml, the managed ssh-config and ~/.ssh/config.
constexpr Duration enrollment_time_limit = 4 * platform::rename_time_limit + 1s;

/// A stop until both locks are granted leaves the old enrollment, or none; once they are, the new
/// one is written whole, unless the pin conflicts, which writes nothing.
Task<identity::PinReport> write_enrollment(KeyEnrollment enrollment) {
  // Filled in before `enrollment` is moved into the step below, and captured there as a copy.
  const config::SshConfigFiles ssh_files{.user_ssh_config = enrollment.paths.user_ssh_config,
                                         .managed_ssh_config = enrollment.paths.managed_ssh_config};
  // Two folders, because the step writes both in the config folder and beside the user's own
  // ssh-config. They are asked for in one call, not one after the other.
  std::vector<platform::FolderLock> locks = co_await config::lock_folders(
      {enrollment.paths.config_dir, ssh_files.user_ssh_config.parent_path()});
  co_return co_await config::update_locked(
      {"the enrollment is written", enrollment_time_limit}, std::move(locks),
      [enrollment = std::move(enrollment), ssh_files] {
        // Goes first because it is the step that can refuse: a `PinConflict` thrown here leaves
        // tavrin.toml and the ssh-config untouched.
        identity::PinReport pin =
            pin_bouncer_key(enrollment.profile, enrollment.host_key, enrollment.replace);
        config::replace_tavrin_toml_now(enrollment.paths.config_dir, enrollment.record);
        config::write_managed_ssh_config_now(ssh_files, enrollment.ssh_config);
        return pin;
      });
}

std::string render_ssh_config(const identity::ConfigPaths& paths, const config::KeyModeHost& host) {
  try {
    // A plain `Error` has no case in `enroll_key_flow`, so it is given its kind here. Without this
    // it would leave the flow as something other than an `EnrollKeyError`.
    return config::render_key_mode_ssh_config(paths, host);
  } catch (const Error& error) {
    throw failure(SshConfig, ssh_config_failure, error);
  }
}

Task<EnrollKeyOutcome> enroll(EnrollKeyRequest request) {
  // The checks run from local to remote: the string, the identity file, its permissions and the
  // current mode come before the scan, which is the first step that needs the host.
  const config::KeyModeBootstrap bootstrap = read_bootstrap(request.bootstrap);
  const Path identity_file = check_identity_file(request.identity_file);
  co_await ensure_key_permissions(request.identity_file, request.fix_key_perms);
  const identity::ConfigPaths profile = open_key_mode_profile();
  const openssh::PublicKey host_key = co_await verified_host_key(bootstrap);

  // Fetched again because `profile` holds the resolved paths, while the ssh-config and the record
  // are to use the paths as spelled.
  const auto paths = config::profile_paths();
  if (!paths) {
    throw EnrollKeyError(PathsUnresolved,
                         "could not resolve tavrin paths (IdentityPaths::defaults)");
  }
  // Before anything is written, so that a refused value leaves a working enrollment as it is.
  const std::string ssh_config =
      render_ssh_config(*paths, {.address = bootstrap.host,
                                 .user = request.host_user,
                                 .identity_file = identity_file,
                                 .known_hosts = paths->known_hosts_file()});

  // Host, user and identity file are the same values that went into the ssh-config above. The two
  // have to agree, since both describe the one connection.
  const config::TavrinToml record{.auth_mode = config::AuthMode::Key,
                                  .key = config::KeyModeBag{.host_address = bootstrap.host,
                                                            .host_user = request.host_user,
                                                            .identity_file = identity_file,
                                                            .alias = std::string(bouncer_alias)}};
  const identity::PinReport pin = co_await write_enrollment({.profile = profile,
                                                             .paths = *paths,
                                                             .host_key = host_key,
                                                             .replace = request.replace,
                                                             .record = record,
                                                             .ssh_config = ssh_config});

  // The way that every later command takes.
  err_line("[enroll-key] probing bouncer via whoami…");
  // Loads the enrollment back instead of using the values at hand, so the probe covers the saved
  // files too. They are already written by now: a failed probe is reported but does not undo them.
  const auto session = co_await sandbox::connect_bouncer(sandbox::load_enrollment());
  const sandbox::Whoami whoami = session->whoami();
  // `prior_fingerprint` comes from the pin report, not from the probe.
  co_return EnrollKeyOutcome{.host = bootstrap.host,
                             .fingerprint = pin.fingerprint,
                             .prior_fingerprint = pin.prior_fingerprint,
                             .principal = whoami.principal,
                             .bouncer = whoami.bouncer_version};
}

}  // namespace

Task<EnrollKeyOutcome> enroll_key_flow(EnrollKeyRequest request) {
  try {
    // Awaited inside the `try`, so that errors thrown after a suspension reach the cases below. An
    // `EnrollKeyError` matches none of them and leaves with the kind it was given.
    co_return co_await enroll(std::move(request));
  } catch (const config::BootstrapStringError& error) {
    throw failure(Bootstrap, "could not parse bootstrap string", error);
  } catch (const identity::IdentityError& error) {
    throw failure(Identity, "identity error", error);
  } catch (const config::TavrinTomlError& error) {
    throw failure(TavrinToml, "tavrin.toml error", error);
  } catch (const IoError& error) {
    // An `IoError` that got this far without a kind of its own is reported as an ssh-config
    // failure, whichever step raised it.
    throw failure(SshConfig, ssh_config_failure, error);
  } catch (const sandbox::RemoteError& error) {
    throw failure(Whoami, "whoami probe failed", error);
  }
}

}  // namespace tavrin::enrollment
