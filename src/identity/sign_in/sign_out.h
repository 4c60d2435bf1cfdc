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
/// becomes of the token is logged. Stopped, it still finishes the removal of the key once the agent
/// is asked to forget it, and the revocation of the token once the slot is read.
Task<SignOutReport> sign_out(ConfigPaths paths, SshTriple triple);

}  // namespace tavrin::identity
