#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "identity/profile/paths.h"
#include "identity/token/discovery.h"
#include "openssh/certificate.h"

namespace tavrin::identity {

/// Shows the URL to the user, without waiting and without failing.
using BrowserOpener = std::function<void(std::string_view url)>;

struct SignInOptions {
  ConfigPaths paths;
  SshTriple triple;
  std::optional<std::string> provisioner;  ///< In place of the profile's default.
  bool retain = false;                     ///< Keep the refresh token in the credential store.
  std::string ssh_principal;               ///< Asked for besides the email.
  BrowserOpener open_browser;
};

struct SignInOutcome {
  std::string email;
  std::string provisioner;
  OidcMetadata provider;
  openssh::Certificate certificate;
};

/// Signs the user in through the browser, and leaves a new key with its certificate at `triple`.
/// Throws an `IdentityError`.
///
/// Cancelled, it leaves the slot and the keys as they were, except that the steps that change
/// them are shielded and finish once begun: the store of the new refresh token, the revocation of
/// a superseded identity's token, the key's generation (whose staged files are then removed), and,
/// once the certificate has been issued, the key's promotion and the refresh of known_hosts. A
/// stop therefore ends it at the first other wait: for the browser, a server or a lock that
/// another process holds.
Task<SignInOutcome> sign_in(SignInOptions options);

}  // namespace tavrin::identity
