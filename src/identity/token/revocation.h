#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "base/time.h"
#include "identity/ca/provisioner.h"
#include "identity/token/store.h"

namespace tavrin::identity {

struct Revocation {
  enum Outcome { Revoked, NoEndpoint, NotAttempted, Failed };

  Outcome outcome;
  std::string detail;  ///< Why it was not attempted, or how it failed.
};

/// The longest that `revoke_stored_token` can take: the discovery of the token's provisioner, or
/// of every one when the token names no client, and then the revocation, each within its limit.
Duration revocation_time_limit(Provisioners provisioners, const StoredToken& stored);

/// Finds the provider that issued the token, and revokes it there and nowhere else. Never fails.
/// `preferred_name` decides between provisioners of one issuer when the token names no client.
Task<Revocation> revoke_stored_token(Provisioners provisioners, const StoredToken& stored,
                                     std::optional<std::string> preferred_name);

}  // namespace tavrin::identity
