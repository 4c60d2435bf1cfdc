#include "identity/token/revocation.h"

#include <expected>

#include "identity/http/client.h"
#include "identity/http/url.h"
#include "identity/log.h"
#include "identity/token/discovery.h"
#include "identity/token/endpoint.h"

namespace tavrin::identity {
namespace {

struct Provider {
  const OidcProvisioner* provisioner;
  OidcMetadata metadata;
};

/// The provider, or the reason why there is none.
using Search = std::expected<Provider, std::string>;

Task<Provider> discover(const OidcProvisioner& provisioner) {
  co_return {&provisioner, co_await discover_oidc_metadata(provisioner.configuration_endpoint)};
}

Task<Search> find_by_client(Provisioners provisioners, const StoredToken& stored) {
  const OidcProvisioner* const provisioner = find_by_client_id(provisioners, *stored.client_id);
  if (!provisioner) {
    co_return std::unexpected("no configured provisioner matches the token's client_id");
  }
  try {
    Provider provider = co_await discover(*provisioner);
    if (is_same_issuer(provider.metadata.issuer, stored.issuer)) co_return provider;
    co_return std::unexpected(
        fmt::format("stored token issuer {} does not match the configured provisioner's issuer {} "
                    "— cannot revoke against the wrong IdP",
                    stored.issuer, provider.metadata.issuer));
  } catch (const IdentityError& error) {
    co_return std::unexpected(
        fmt::format("could not reach the IdP to rediscover revocation metadata: {}", error));
  }
}

Task<Search> find_by_issuer(Provisioners provisioners, const StoredToken& stored,
                            std::optional<std::string> preferred_name) {
  std::optional<Provider> first;
  bool skipped = false;
  for (const OidcProvisioner& provisioner : provisioners) {
    try {
      Provider provider = co_await discover(provisioner);
      if (!is_same_issuer(provider.metadata.issuer, stored.issuer)) continue;
      if (provisioner.name == preferred_name) co_return provider;
      if (!first) first = std::move(provider);
    } catch (const IdentityError& error) {
      sign_out_log.debug("sign-out: skipping unreachable provisioner during revoke-coord discovery",
                         {{"provisioner", provisioner.name}, {"error", error}});
      skipped = true;
    }
  }
  if (first) co_return *first;
  co_return std::unexpected(
      fmt::format("no configured provisioner matches the token issuer {}{}", stored.issuer,
                  skipped ? "; some IdP metadata could not be fetched (offline?)" : ""));
}

}  // namespace

Duration revocation_time_limit(Provisioners provisioners, const StoredToken& stored) {
  const std::size_t discoveries = stored.client_id ? 1 : provisioners.size();
  return static_cast<int>(discoveries + 1) * request_time_limit;
}

Task<Revocation> revoke_stored_token(Provisioners provisioners, const StoredToken& stored,
                                     std::optional<std::string> preferred_name) {
  const Search provider =
      co_await (stored.client_id ? find_by_client(provisioners, stored)
                                 : find_by_issuer(provisioners, stored, preferred_name));
  if (!provider) co_return {Revocation::NotAttempted, provider.error()};
  const auto& endpoint = provider->metadata.revocation_endpoint;
  if (!endpoint) co_return {.outcome = Revocation::NoEndpoint};
  try {
    co_await revoke_refresh_token(*endpoint, provider->provisioner->client, stored.refresh_token);
    co_return {.outcome = Revocation::Revoked};
  } catch (const IdentityError& error) {
    co_return {Revocation::Failed, error.message()};
  }
}

}  // namespace tavrin::identity
