/*
 * Reads the authority's list of provisioners and finds the one to sign in with. Entries that do
 * not sign SSH keys through OIDC are dropped during parsing, so the choice is made among usable
 * ones. The functions that choose return a reference or a pointer to one of the candidates, which
 * therefore have to outlive the result.
 */
#include "identity/ca/provisioner.h"

#include <algorithm>

#include "base/json.h"
#include "base/text.h"
#include "identity/error.h"

namespace tavrin::identity {
namespace {

bool signs_ssh_through_oidc(const JsonObject& entry) {
  // An absent type also differs from "OIDC", so such an entry is refused too. Missing claims or a
  // missing `enableSSHCA` count as false.
  if (entry.optional<std::string>("type") != "OIDC") return false;
  const Json* const claims = entry.find("claims");
  return claims && JsonObject(*claims).optional<bool>("enableSSHCA").value_or(false);
}

// A missing `clientSecret` becomes an empty one. The other three members are required, and an
// entry without them fails the whole page.
OidcProvisioner read_provisioner(const JsonObject& entry) {
  return {.name = entry.required<std::string>("name"),
          .client = {.id = entry.required<std::string>("clientID"),
                     .secret = Secret(entry.optional<std::string>("clientSecret").value_or(""))},
          .configuration_endpoint = entry.required<std::string>("configurationEndpoint")};
}

std::string listed(Provisioners candidates) {
  return fmt::to_string(fmt::join(provisioner_names(candidates), ", "));
}

}  // namespace

ProvisionerPage parse_provisioner_page(std::string_view json) {
  const Json document = parse_json(json, {"provisioners", "nextCursor"});
  const JsonObject reply(document);
  // An absent cursor becomes an empty string, which `fetch_provisioners` takes as the end of the
  // list.
  ProvisionerPage page{.next_cursor = reply.optional<std::string>("nextCursor").value_or("")};
  for (const Json& item : reply.required<std::vector<Json>>("provisioners")) {
    const JsonObject entry(item);
    // The test has to come first, as entries of other types need not have the members that
    // `read_provisioner` requires.
    if (signs_ssh_through_oidc(entry)) page.provisioners.push_back(read_provisioner(entry));
  }
  return page;
}

std::vector<std::string> provisioner_names(Provisioners candidates) {
  std::vector<std::string> names;
  for (const OidcProvisioner& candidate : candidates) names.push_back(candidate.name);
  return names;
}

const OidcProvisioner& choose_oidc_provisioner(Provisioners candidates,
                                               const std::optional<std::string>& name) {
  // A given name has to match exactly and does not fall back to a lone candidate: with just "a" on
  // offer, asking for "b" throws.
  if (name) {
    const auto named = std::ranges::find(candidates, *name, &OidcProvisioner::name);
    if (named != candidates.end()) return *named;
    throw IdentityError::config(fmt::format("no OIDC provisioner named {}; available: {}",
                                            debug_quote(*name), listed(candidates)));
  }
  // Without a name, one candidate is taken as it is. None or several are errors, and for several
  // the message lists the names to choose from.
  if (candidates.size() == 1) return candidates.front();
  if (candidates.empty()) {
    throw IdentityError::config(
        "no OIDC provisioners with SSH-CA enabled on this identity service");
  }
  throw IdentityError::config(
      fmt::format("multiple OIDC provisioners available ({}); record the choice via `tavrin "
                  "enroll-cert --replace --provisioner <name>` and re-run `tavrin login`",
                  listed(candidates)));
}

// Returns null if no candidate has the ID, and the first one if several do.
const OidcProvisioner* find_by_client_id(Provisioners candidates, std::string_view client_id) {
  const auto match = std::ranges::find_if(
      candidates, [&](const OidcProvisioner& each) { return each.client.id == client_id; });
  return match == candidates.end() ? nullptr : &*match;
}

}  // namespace tavrin::identity
