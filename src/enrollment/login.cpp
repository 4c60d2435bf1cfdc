/*
 * Signs the user in for a certificate and writes the managed ssh-config to go with it.
 * `load_login_settings` gathers what the profile holds; `login` then signs in, checks the
 * certificate's principals, settles the host and writes the config, in this order. If the profile
 * has no host address, the gateway that the provider names is recorded in tavrin.toml and read
 * back from there. Errors of these steps leave `login` as `EnrollError`s.
 */
#include "enrollment/login.h"

#include <algorithm>

#include "base/text.h"
#include "config/ssh_config.h"
#include "config/state_file.h"
#include "enrollment/error.h"
#include "identity/profile/profile.h"

namespace tavrin::enrollment {
namespace {

using identity::IdentityError;

constexpr std::string_view required_principal = "quandel";

// A tavrin.toml that fails to load counts as one without a gateway, so a login falls back on the
// profile's host instead of stopping here.
std::optional<config::GatewayBag> readable_gateway_bag(const Path& directory) {
  try {
    return config::load_gateway_bag(directory);
  } catch (const config::TavrinTomlError&) {
    return std::nullopt;
  }
}

void require_principal(const openssh::Certificate& certificate) {
  if (std::ranges::count(certificate.principals, required_principal) > 0) return;
  std::vector<std::string> quoted;
  std::ranges::transform(certificate.principals, std::back_inserter(quoted), debug_quote);
  throw EnrollError(
      EnrollErrorKind::MissingPrincipal,
      fmt::format("issued cert is missing required principal `quandel`; got: [{}]. The quandel "
                  "sshd will reject this cert; ask your admin to confirm that the OIDC provisioner "
                  "is configured to honor service principals.",
                  fmt::join(quoted, ", ")));
}

Task<> record_discovered_gateway(const Path& directory, const identity::OidcMetadata& provider) {
  if (!provider.gateway) {
    const IdentityError& cause = provider.gateway.error();
    throw EnrollError(
        EnrollErrorKind::Identity,
        fmt::format("identity flow error: {}; ask your admin for the host, and enroll with `tavrin "
                    "enroll-cert --replace --gateway --host-address <addr>`",
                    cause),
        cause);
  }
  try {
    const auto& [host, port] = *provider.gateway;
    // False means that there was no bag to write to; it falls through to the error after the
    // handler.
    if (co_await config::record_gateway_host(directory, host, port)) co_return;
  } catch (const config::TavrinTomlError& error) {
    throw IdentityError::config(
        fmt::format("could not persist discovered gateway host: {}", error));
  }
  throw IdentityError::config("no [gateway] bag to record the discovered host in");
}

Task<identity::ConfigHost> resolve_host(const LoginSettings& settings,
                                        const identity::OidcMetadata& provider) {
  const Path& directory = settings.paths.config_dir;
  if (settings.host.address.empty()) {
    co_await record_discovered_gateway(directory, provider);
  }
  // Read afresh, because the step above may just have recorded a host. The address in the settings
  // serves only when the file yields no gateway.
  co_return config::gateway_host(readable_gateway_bag(directory)).value_or(settings.host);
}

Task<LoginReport> run_login(LoginRequest request) {
  // `request` is taken by value and lives in the coroutine's frame, so this reference holds across
  // the waits below.
  const identity::ConfigPaths& files = request.settings.paths;
  auto outcome = co_await identity::sign_in({.paths = files,
                                             .triple = identity::SshTriple::of(files.identity_key),
                                             .provisioner = request.provisioner,
                                             .retain = request.settings.gateway,
                                             .ssh_principal = std::string(required_principal),
                                             .open_browser = request.open_browser});
  // Comes before the host is recorded and the ssh-config is written, so neither step runs for a
  // certificate that the sshd would reject.
  require_principal(outcome.certificate);
  const identity::ConfigHost host = co_await resolve_host(request.settings, outcome.provider);
  const identity::ConfigPaths& spelled = request.settings.spelled;
  co_await config::write_managed_ssh_config(spelled,
                                            config::render_cert_mode_ssh_config(spelled, host));
  co_return {.outcome = std::move(outcome), .host = host, .certificate_file = files.user_cert};
}

}  // namespace

LoginSettings load_login_settings() {
  // Asked first, so that a machine without a profile gets the error for just that, not one from a
  // later read.
  if (!config::config_toml_present()) identity::throw_no_profile();
  const identity::ConfigPaths paths = config::enrolled_profile_paths();
  const auto gateway = readable_gateway_bag(paths.config_dir);
  return {.paths = paths,
          .spelled = *config::profile_paths(),  // Found by `enrolled_profile_paths`.
          .host = identity::load_identity_profile(paths).config.host,
          .gateway = gateway && gateway->enabled};
}

Task<LoginReport> login(LoginRequest request) {
  return with_enroll_errors(run_login(std::move(request)));
}

}  // namespace tavrin::enrollment
