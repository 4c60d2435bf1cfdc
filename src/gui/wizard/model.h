#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/path.h"
#include "config/host_user.h"

namespace tavrin::gui {

enum class WizardPage {
  Welcome,
  AlreadyEnrolled,
  ChooseMethod,
  SignInForm,
  SshKeyForm,
  FixKeyPermissions,
  ChooseProvider,
  Working,
  Done,
};

enum class AuthMethod { SignIn, SshKey };

/// What the user types and picks. The pages edit it in place.
struct WizardForm {
  std::optional<AuthMethod> pending_method;
  std::string enrollment_url;
  std::string dev_host;
  std::string ssh_user = config::default_host_user;
  std::string bootstrap;
  Path key_path;
  bool sign_in_advanced = false;
  bool key_advanced = false;
};

struct WorkingTexts {
  std::string_view title;
  std::string_view detail{};
};

/// All else that the pages show.
struct WizardModel {
  WizardPage page = WizardPage::Welcome;
  WorkingTexts working;
  std::vector<Path> key_pairs;
  std::vector<std::string> providers;
  std::string perm_problem;
  std::optional<std::string> error;
  std::optional<std::string> login_item_error;
  bool start_at_login = false;
};

struct WizardAction {
  enum class Kind {
    Back,
    Proceed,  ///< The page's primary button.
    PickProvider,
    BrowseForKey,
    OpenLink,
    ToggleStartAtLogin,
  };

  Kind kind;
  std::string target{};  ///< The provider or the link.

  bool operator==(const WizardAction&) const = default;
};

}  // namespace tavrin::gui
