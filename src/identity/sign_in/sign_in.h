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

/// A wait that ends when the caller wants the sign-in to stop. The sign-in waits for it beside each
/// wait for the browser or a server, and at no other time, so a caller can tell where it is heard.
using CancelSignal = std::function<Task<>()>;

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
/// Throws an `IdentityError`. Stop it through `cancel`: that gives `UserCancelled` at a wait for
/// the browser or a server, and lets a change of the slot or of the keys finish.
Task<SignInOutcome> sign_in(SignInOptions options);

}  // namespace tavrin::identity
