#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "identity/ca/provisioner.h"
#include "identity/token/store.h"

// A sign-in's dealings with the credential store. Failures are `IdentityError`s.
namespace tavrin::identity {

/// Fails if the store is missing or locked, so that the user hears of it before the browser opens.
Task<> probe_keystore();

/// Makes the slot the new identity's. An empty refresh token means that none was granted: that
/// identity's own earlier token then stays. The token of any other is taken out and returned.
/// Once the refresh lock is held, the change of the slot is shielded.
Task<std::optional<StoredToken>> retain_session(StoredToken session);

/// Only logs how it went. A sign-in shields it: a cancelled one would leave the token alive. So it
/// shares the list that it looks in with the sign-in.
Task<> revoke_superseded(std::shared_ptr<const std::vector<OidcProvisioner>> provisioners,
                         StoredToken superseded, std::optional<std::string> preferred_name);

}  // namespace tavrin::identity
