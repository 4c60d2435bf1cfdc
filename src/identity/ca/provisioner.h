#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/secret.h"

namespace tavrin::identity {

struct OauthClient {
  std::string id;
  Secret secret;  ///< Empty for a public client.

  OauthClient clone() const { return {id, secret.clone()}; }
};

/// A way to sign in that the authority accepts for SSH certificates.
struct OidcProvisioner {
  std::string name;
  OauthClient client;
  std::string configuration_endpoint;
};

using Provisioners = std::span<const OidcProvisioner>;

struct ProvisionerPage {
  std::vector<OidcProvisioner> provisioners;  ///< Only those of the type OIDC with SSH enabled.
  std::string next_cursor;                    ///< Empty on the last page.
};

/// Throws an `Error`.
ProvisionerPage parse_provisioner_page(std::string_view json);

std::vector<std::string> provisioner_names(Provisioners candidates);

/// The one of that name, or without a name the only one. Throws an `IdentityError`.
const OidcProvisioner& choose_oidc_provisioner(Provisioners candidates,
                                               const std::optional<std::string>& name);

/// The first with that client id, or null.
const OidcProvisioner* find_by_client_id(Provisioners candidates, std::string_view client_id);

}  // namespace tavrin::identity
