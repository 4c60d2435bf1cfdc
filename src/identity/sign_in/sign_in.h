#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "identity/profile/paths.h"
#include "identity/sign_in/cancel.h"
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
  CancelSignal cancel;
};

struct SignInOutcome {
  std::string email;
  std::string provisioner;
  OidcMetadata provider;
  openssh::Certificate certificate;
};

/// Signs the user in through the browser, and leaves a new key with its certificate at `triple`.
/// Throws an `IdentityError`. Stop it through `cancel`: that gives `UserCancelled` at the next wait
/// for the browser, a server or a lock that another process holds, and lets a change of the slot or
/// of the keys that has begun finish. Once the certificate has been issued it changes nothing.
Task<SignInOutcome> sign_in(SignInOptions options);

}  // namespace tavrin::identity
