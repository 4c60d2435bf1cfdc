#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "identity/error.h"
#include "identity/profile/connect_target.h"

namespace tavrin::identity {

/// A provider's discovery document.
struct OidcMetadata {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  std::string jwks_uri;
  std::optional<std::string> revocation_endpoint;

  /// What its member `vorandel_ssh_gateway` names, or why it names nothing.
  std::expected<ConnectTarget, IdentityError> gateway;
};

/// Throws an `Error`.
OidcMetadata parse_oidc_metadata_json(std::string_view json);

/// The issuer must be the expected one, and an https issuer must have only https endpoints.
void check_oidc_metadata(const OidcMetadata& metadata, std::string_view expected_issuer);

/// Fetches and checks the document. Throws an `IdentityError`.
Task<OidcMetadata> discover_oidc_metadata(std::string configuration_endpoint);

}  // namespace tavrin::identity
