#pragma once

#include <optional>
#include <string>

#include "identity/profile/config_toml.h"
#include "identity/sign_in/sign_in.h"

namespace tavrin::enrollment {

/// What a login takes from the enrollment.
struct LoginSettings {
  identity::ConfigPaths paths;  ///< Resolved, as the trust files' checks compare them.
  /// As spelled: the user's ssh-config names the managed file so, and the managed file its keys.
  identity::ConfigPaths spelled;
  identity::ConfigHost host;  ///< Its address is empty when the provider is to name the gateway.
  bool gateway = false;
};

/// Throws an `Error`, also when the machine is not enrolled.
LoginSettings load_login_settings();

struct LoginRequest {
  LoginSettings settings;
  std::optional<std::string> provisioner;
  identity::BrowserOpener open_browser;
};

struct LoginReport {
  identity::SignInOutcome outcome;
  identity::ConfigHost host;
  Path certificate_file;
};

/// Signs in and writes the managed ssh-config. Throws an `EnrollError`.
///
/// Every step that changes files is shielded, as `identity::sign_in` says, and so is each write of
/// tavrin.toml, the managed ssh-config and the Include line. Stopped, the login therefore ends at
/// its next wait for the browser, a server or a lock that another process holds, and once the
/// certificate has been issued only such a lock is left to end it.
Task<LoginReport> login(LoginRequest request);

}  // namespace tavrin::enrollment
