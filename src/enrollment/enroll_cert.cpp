/*
 * Enrolls this machine in certificate mode. `enroll` first checks the request, asks for consent
 * where the rule says so, and fetches the root, the host authorities and the provisioners into one
 * `Records`. `install` then signs out the old session, locks the config folder and has
 * `write_enrollment` put everything on disk. The presence of config.toml counts as being enrolled,
 * so it is tested before the fetches and written after all the other files. `post_enroll_check`
 * works from the saved profile, not from the result of `enroll`.
 */
#include "enrollment/enroll_cert.h"

#include "async/terminal.h"
#include "base/text.h"
#include "config/atomic_file.h"
#include "config/ssh_config.h"
#include "config/state_file.h"
#include "enrollment/error.h"
#include "identity/ca/bootstrap.h"
#include "identity/ca/client.h"
#include "identity/profile/connect_target.h"
#include "identity/profile/trust_file.h"
#include "identity/sign_in/sign_out.h"
#include "openssh/known_hosts.h"
#include "platform/console.h"
#include "platform/files.h"

namespace tavrin::enrollment {
namespace {

using identity::IdentityError;

/// All that an enrollment writes.
struct Records {
  identity::RootCertificate root;
  std::string known_hosts;
  identity::ConfigToml profile;
  // Without a value, the new tavrin.toml gets no [gateway] table.
  std::optional<config::GatewayBag> gateway;
};

identity::ConnectTarget parse_host_address(std::string_view text) {
  try {
    return identity::parse_connect_target(text);
  } catch (const Error& error) {
    throw EnrollError(EnrollErrorKind::InvalidHostAddress,
                      fmt::format("invalid --host-address {}: {}", debug_quote(text), error));
  }
}

/// A user name that cannot go into the ssh-config would otherwise fail only after a sign-in.
void check_host_user(const std::string& user) {
  const auto paths = require_identity_paths();
  try {
    // The rendered text is dropped; what counts is whether rendering throws. `bouncer_alias`
    // serves as the address, because the real one may not be known yet.
    config::render_cert_mode_ssh_config(
        paths, {.address = std::string(config::bouncer_alias), .user = user});
  } catch (const Error& error) {
    throw IdentityError::config(error.message());
  }
}

identity::ConfigHost checked_host(const CertEnrollment& request) {
  const auto target =
      request.host_address ? parse_host_address(*request.host_address) : identity::ConnectTarget();
  check_host_user(request.host_user);
  return {.address = target.host, .user = request.host_user, .port = target.port};
}

std::optional<config::GatewayBag> gateway_of(const CertEnrollment& request,
                                             const identity::ConfigHost& host) {
  // An address without `gateway` means a direct host, which needs no bag. The other cases give
  // one, even a request with neither: its address and port are then those of a default
  // `ConnectTarget`.
  if (!request.gateway && request.host_address) return std::nullopt;
  return config::GatewayBag{.enabled = true,
                            .host_address = host.address,
                            .host_port = host.port,
                            .host_user = host.user};
}

Task<> check_existing_profile(IfEnrolled rule, const identity::BootstrapUrl& bootstrap) {
  // Without a config.toml there is nothing to replace, so no rule refuses or asks. Past the next
  // test only Ask is left.
  if (rule == IfEnrolled::Replace || !config::config_toml_present()) co_return;
  if (rule == IfEnrolled::Refuse) {
    throw IdentityError::config(
        fmt::format("already enrolled ({} exists); pass --replace to overwrite the profile",
                    *config::config_toml_path()));
  }
  // With no terminal nobody can answer the question, so this fails instead of reading piped input
  // as consent.
  if (!platform::is_terminal(platform::StandardStream::Input)) {
    throw IdentityError::config(
        "--replace asks for confirmation, but stdin is not a terminal; pass --yes to skip it");
  }
  // Both values come from the bootstrap URL; nothing has been fetched at this point.
  const bool agreed = co_await async::confirm(fmt::format(
      "\nThis will sign you out and REPLACE your identity profile with one that trusts\n"
      "  service:     {}\n  fingerprint: {}\nContinue? [y/N] ",
      bootstrap.service_url, bootstrap.fingerprint));
  if (!agreed) throw EnrollError(EnrollErrorKind::Aborted, "aborted by user");
}

std::optional<std::string> provisioner_to_record(identity::Provisioners offered,
                                                 const std::optional<std::string>& name) {
  // With no name given, one provisioner on offer is recorded as the default, while none or several
  // leave the profile without a default and are no error. A given name goes to the lookup whatever
  // the count.
  if (!name && offered.size() != 1) return std::nullopt;
  return identity::choose_oidc_provisioner(offered, name).name;
}

// Called twice: by `install` as a check before the sign-out, and by `write_enrollment` under the
// lock. The second result is the one that is written, since the file may have changed in between.
// nullopt leaves tavrin.toml alone.
std::optional<config::TavrinToml> next_state(const Path& directory, const Records& records) {
  try {
    return config::cert_enrollment_toml(config::load_tavrin_toml(directory), records.gateway);
  } catch (const config::TavrinTomlError& error) {
    throw IdentityError::config(fmt::format("read tavrin.toml: {}", error));
  }
}

void write_state(const Path& directory, const std::optional<config::TavrinToml>& state) {
  try {
    if (state) config::replace_tavrin_toml_now(directory, *state);
  } catch (const config::TavrinTomlError& error) {
    throw IdentityError::config(fmt::format("write tavrin.toml: {}", error));
  }
}

/// Within the config folder's lock. config.toml goes last: it is what says that the machine is
/// enrolled, so a process killed in between leaves what the same command, run again, mends.
void write_enrollment(const identity::ConfigPaths& paths, const Records& records) {
  // Worked out before the first write, so that a tavrin.toml that cannot be read stops the
  // enrollment with the files unchanged.
  const auto state = next_state(paths.config_dir, records);
  // Emptied only if it exists, so that no file appears where there was none.
  if (platform::file_exists(paths.managed_ssh_config)) {
    config::replace_managed_ssh_config_now(paths.managed_ssh_config, "");
  }
  const auto write = [&](const Path& file, std::string_view text) {
    identity::write_trust_file_atomic(paths.home_anchor, file, text);
  };
  platform::create_directories(paths.trust_dir());
  // One ssh-config, three trust files, tavrin.toml and config.toml make 6 renames, the factor in
  // `enrollment_time_limit`. Another write in this function has to raise it.
  write(paths.ca_pem_file(), records.root.pem);
  write(paths.ca_fingerprint_file(), records.root.fingerprint + '\n');
  write(paths.known_hosts_file(), records.known_hosts);
  write_state(paths.config_dir, state);
  write(paths.config_toml_file(), identity::serialize_config_toml(records.profile));
}

/// The renames of the emptied ssh-config, the four files of the profile and tavrin.toml.
constexpr Duration enrollment_time_limit = 6 * platform::rename_time_limit + 1s;

// Holds `records` by reference across its awaits. That works because `enroll` keeps the object in
// its own frame until this task has ended.
Task<> install(const Records& records) {
  const identity::ConfigPaths files = require_identity_paths();
  const identity::ConfigPaths paths = made_profile_paths(files);
  next_state(paths.config_dir, records);  // So that a file that cannot be read signs nobody out.
  // Under the old profile, which knows where to revoke the old session. It takes the lock of the
  // keys, and nothing holds that and another.
  co_await identity::sign_out(paths, identity::SshTriple::of(files.identity_key));
  // A stop until the lock is granted leaves the old enrollment; once it is, the new one is written.
  std::vector<platform::FolderLock> locks = co_await config::lock_folders({paths.config_dir});
  // The step captures copies of `paths` and `records`, so it does not lean on this frame. The
  // locks move into the call, which holds them from here on.
  co_await config::update_locked({"the new enrollment is written", enrollment_time_limit},
                                 std::move(locks),
                                 [paths, records] { write_enrollment(paths, records); });
}

Task<CertEnrollmentReport> enroll(CertEnrollment request) {
  // The checks that need no network come first, so a bad URL, address or user name fails before
  // the user is asked anything.
  const auto bootstrap = identity::parse_bootstrap_url(request.bootstrap_url);
  const identity::ConfigHost host = checked_host(request);
  co_await check_existing_profile(request.if_enrolled, bootstrap);

  const identity::RootCertificate root = co_await identity::fetch_pinned_root(bootstrap);
  // The client takes the pinned root as its roots, so the root has to be fetched before the two
  // requests that follow.
  const identity::CaClient ca{.service_url = bootstrap.service_url, .roots = root.pem};
  const auto host_authorities = co_await identity::fetch_ssh_host_ca_keys(ca);
  const auto provisioners = co_await identity::fetch_provisioners(ca);

  // Everything that will be written is gathered here, after the last fetch. A failure further up
  // therefore leaves both the files and the old session as they were.
  const Records records{
      .root = root,
      .known_hosts = openssh::host_ca_known_hosts_line(host_authorities),
      .profile = {.service_url = bootstrap.service_url,
                  .default_provisioner = provisioner_to_record(provisioners, request.provisioner),
                  .host = host},
      .gateway = gateway_of(request, host)};
  co_await install(records);
  co_return {.profile = records.profile,
             .fingerprint = root.fingerprint,
             .provisioners = identity::provisioner_names(provisioners)};
}

}  // namespace

Task<CertEnrollmentReport> enroll_cert(CertEnrollment request) {
  return with_enroll_errors(enroll(std::move(request)));
}

Task<std::vector<std::string>> post_enroll_check() {
  // Outside the `try`, so a failure to find the profile keeps its own wording.
  const identity::ConfigPaths paths = config::enrolled_profile_paths();
  try {
    // Loads the profile from disk, so this tests what was saved and not what the enrollment had in
    // memory.
    const auto ca = identity::profile_http_client(identity::load_identity_profile(paths));
    co_return identity::provisioner_names(co_await identity::fetch_provisioners(ca));
  } catch (const IdentityError& error) {
    throw Error(flatten_to_one_line(fmt::format("list provisioners: {}", error)));
  }
}

}  // namespace tavrin::enrollment
