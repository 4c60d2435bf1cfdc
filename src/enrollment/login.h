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

/// Signs in, which Ctrl-C cancels while it waits for the browser or a server, and writes the
/// managed ssh-config. Throws an `EnrollError`.
Task<LoginReport> login(LoginRequest request);

}  // namespace tavrin::enrollment
