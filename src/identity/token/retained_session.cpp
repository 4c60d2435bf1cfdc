#include "identity/token/retained_session.h"

#include "identity/ca/client.h"
#include "identity/token/discovery.h"
#include "identity/token/store.h"

namespace tavrin::identity {
namespace {

Task<const OidcProvisioner*> provisioner_of_stored_token(Provisioners candidates) {
  const auto stored = co_await load_token();
  if (!stored || !stored->client_id) co_return nullptr;
  co_return find_by_client_id(candidates, *stored->client_id);
}

}  // namespace

Task<TokenAccess> open_retained_session(ConfigPaths paths) {
  const IdentityProfile profile = load_identity_profile(paths);
  const auto candidates = co_await fetch_provisioners(profile_http_client(profile));
  const OidcProvisioner* chosen = co_await provisioner_of_stored_token(candidates);
  if (!chosen) chosen = &choose_oidc_provisioner(candidates, profile.config.default_provisioner);
  const OidcMetadata provider = co_await discover_oidc_metadata(chosen->configuration_endpoint);
  co_return TokenAccess({.issuer = provider.issuer,
                         .token_endpoint = provider.token_endpoint,
                         .client = chosen->client.clone()});
}

}  // namespace tavrin::identity
