#include "sandbox/preflight.h"

#include "base/text.h"
#include "config/ssh_config.h"
#include "config/state_file.h"
#include "identity/profile/config_toml.h"
#include "openssh/certificate.h"
#include "platform/files.h"
#include "sandbox/gateway/handoff.h"

namespace tavrin::sandbox {
namespace {

using config::AuthMode;
using config::ProfileError;
using enum config::ProfileErrorKind;

/// Runs a step, whose failure is worded by `describe`.
auto or_fail(auto step, auto describe) {
  try {
    return step();
  } catch (const Error& error) {
    throw Error(describe(error));
  }
}

/// The same for a step whose failure enrolling again mends.
auto or_fail(config::ProfileErrorKind kind, auto step, auto describe) {
  try {
    return step();
  } catch (const Error& error) {
    throw ProfileError(kind, describe(error));
  }
}

std::optional<config::TavrinToml> read_state_file(const Path& directory) {
  return or_fail(
      Unreadable, [&] { return config::load_tavrin_toml(directory); },
      [](auto& error) { return fmt::format("could not read tavrin.toml: {}", error); });
}

identity::ConfigToml read_config_toml(const identity::ConfigPaths& paths) {
  const Path file = or_fail(
      Unusable, [&] { return identity::resolved_paths(paths).config_toml_file(); },
      [&](auto& error) {
        return fmt::format("{} is not a usable identity dir ({}); run `tavrin enroll-cert` first",
                           paths.config_dir, error);
      });
  const std::string text = or_fail(
      [&] { return platform::read_file(file); },
      [&](auto& error) {
        return fmt::format("could not read {}: {} — run `tavrin enroll-cert` first", file, error);
      });
  if (!is_valid_utf8(text)) {
    throw Error(fmt::format("{} is not valid UTF-8: invalid utf-8 sequence", file));
  }
  return or_fail(
      Unparsable, [&] { return identity::parse_config_toml(text); },
      [&](auto& error) { return fmt::format("could not parse {}: {}", file, error); });
}

Enrollment key_enrollment(const identity::ConfigPaths& paths) {
  const auto state = read_state_file(paths.config_dir);
  if (!state) throw Error("tavrin.toml says key mode but file disappeared mid-flight");
  if (!state->key) throw Error("tavrin.toml is in key mode but [key] table is missing");
  return {.host_address = state->key->host_address,
          .host_user = state->key->host_user,
          .identity_path = state->key->identity_file,
          .mode = AuthMode::Key};
}

Enrollment cert_enrollment(const identity::ConfigPaths& paths) {
  const auto gateway = read_state_file(paths.config_dir).value_or(config::TavrinToml{}).gateway;
  auto host = config::gateway_host(gateway);
  if (!host) host = read_config_toml(paths).host;
  return {.host_address = host->address,
          .host_user = host->user,
          .identity_path = paths.user_cert,
          .mode = AuthMode::Cert,
          .gateway = gateway && gateway->enabled};
}

std::string principal_in_certificate(const Path& file) {
  const auto text = or_fail(
      [&] { return platform::read_text_file_if_exists(file); },
      [&](auto& error) { return fmt::format("could not read cert at {}: {}", file, error); });
  if (!text) throw Error(fmt::format("no SSH user cert at {} — run `tavrin login` first", file));
  const openssh::Certificate certificate = or_fail(
      Unparsable, [&] { return openssh::parse_certificate(*text); },
      [&](auto&) { return fmt::format("could not parse cert at {}", file); });
  if (!trim(certificate.key_id).empty()) return certificate.key_id;
  if (!certificate.principals.empty()) return certificate.principals.front();
  throw Error(
      fmt::format("cert at {} has no Key ID and no principals; reissue via `tavrin login`", file));
}

}  // namespace

Enrollment load_enrollment() {
  const auto paths = config::profile_paths();
  if (!paths) throw Error("could not resolve $HOME for default config dir");
  const auto mode = config::detect_auth_mode();
  if (!mode) {
    throw ProfileError(NotEnrolled,
                       "not enrolled — run `tavrin enroll-cert` or `tavrin enroll-key` first");
  }
  return mode == AuthMode::Key ? key_enrollment(*paths) : cert_enrollment(*paths);
}

Task<std::shared_ptr<RemoteSession>> connect_bouncer(Enrollment enrollment) {
  auto bearer = co_await gateway_bearer_for_process(enrollment.gateway);
  co_return co_await open_session(
      link_connect_config(enrollment.host_user, enrollment.identity_path.string()),
      std::move(bearer));
}

Task<BouncerSession> open_bouncer_session() {
  // Whoever is enrolled has a profile folder.
  BouncerSession opened{.enrollment = load_enrollment()};
  opened.paths = config::profile_paths().value();
  try {
    opened.session = co_await connect_bouncer(opened.enrollment);
  } catch (const RemoteError& error) {
    throw Error(fmt::format("could not open bouncer session: {}", error));
  }
  opened.principal = opened.enrollment.mode == AuthMode::Cert
                         ? principal_in_certificate(opened.paths.user_cert)
                         : opened.session->whoami().principal;
  co_return opened;
}

}  // namespace tavrin::sandbox
