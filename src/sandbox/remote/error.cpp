#include "sandbox/remote/error.h"

#include <array>

namespace tavrin::sandbox {
namespace {

using enum RemoteErrorKind;

struct Advice {
  std::string_view wire_code;
  RemoteErrorKind kind;
  std::string_view text;
};

constexpr std::array advice{
    Advice{"not_ready", Transitioning,
           "the workspace is still changing state: {}. Try again in a few seconds."},
    Advice{"verb_disabled", VerbDisabled,
           "this operation is not available on this workspace: {}. On a Vorandel-managed (PaaS) "
           "workspace, sandbox lifecycle (create / start / stop / destroy) is handled in the "
           "Vorandel Console, not from tavrin."},
    Advice{"feature_disabled", FeatureDisabled,
           "a required capability is disabled on this bouncer: {}"},
    Advice{"auth_required", Unauthenticated,
           "authentication was rejected: {}. A gateway session that has expired is the usual cause "
           "— run `tavrin login`; if you did not expect this host to be a gateway, check "
           "`[gateway].enabled` in tavrin.toml."},
    Advice{
        "principal_denied", PrincipalDenied,
        "this host refused the principal: {}. The certificate is valid, but the principal is not "
        "in the bouncer's allowlist — an administrator has to add it; signing in again will not "
        "help."},
};

RemoteError host_key_mismatch(const link::StubError& error) {
  return {
      HostKeyMismatch,
      fmt::format(
          "ssh refused {0}'s host key{1}. Likely causes: the host key changed, the host is not "
          "in tavrin's pinned trust, or (cert mode) the bouncer's host certificate lacks {0} in "
          "its principals or was signed by a different CA. Run `ssh -v tavrin-bouncer true` for "
          "ssh's exact reason. To re-trust: key mode — `tavrin enroll-key --replace`; cert mode "
          "— `tavrin unenroll` then re-enroll, or have the host certificate reissued with {0} in "
          "its principals.",
          error.detail(),
          error.fingerprint() ? fmt::format(" (observed {})", *error.fingerprint()) : "")};
}

}  // namespace

RemoteError remote_error_from_stub(const link::StubError& error) {
  if (error.kind() == link::StubErrorKind::HostKeyMismatch) return host_key_mismatch(error);
  for (const auto& [wire_code, kind, text] : advice) {
    if (error.code() == wire_code) return {kind, fmt::format(fmt::runtime(text), error.detail())};
  }
  if (error.cause()) return {Stub, error.message(), *error.cause()};
  return {Stub, error.message()};
}

}  // namespace tavrin::sandbox
