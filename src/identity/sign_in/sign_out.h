#pragma once

#include <vector>

#include "identity/profile/paths.h"
#include "identity/sign_in/key_triple.h"

namespace tavrin::identity {

struct SignOutReport {
  std::vector<Path> removed;
  AgentRemoval agent = AgentRemoval::NotPresent;
};

/// Removes the managed key from ssh-agent and from the disk, then deletes the retained token and
/// revokes it. A key that we did not create stays. The enrollment stays too. It throws an
/// `IdentityError` only for a file that cannot be removed, and only after the rest is done; what
/// becomes of the token is logged. Stopped once a lock is granted, it still finishes what that lock
/// guards: the key's removal, or the token's and the try to revoke it.
Task<SignOutReport> sign_out(ConfigPaths paths, SshTriple triple);

}  // namespace tavrin::identity
