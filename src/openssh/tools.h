#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "base/path.h"
#include "base/time.h"
#include "openssh/public_key.h"

// The user's own ssh-keygen and ssh-add. Failures are `Error`s, and cancelling kills the tool.
namespace tavrin::openssh {

/// A tool that runs longer fails as if it had failed: an agent that accepts and never answers would
/// hold ssh-add for ever, and nothing should hold ssh-keygen for more than a moment.
inline constexpr Duration agent_time_limit = 30s;
inline constexpr Duration keygen_time_limit = 10s;

/// Writes an ed25519 key without a passphrase and its ".pub" file. Overwrites neither.
Task<PublicKey> generate_ssh_keypair(Path private_key, std::string comment);

/// OpenSSH's complaint, on one line, if it refuses the key for its permissions.
Task<std::optional<std::string>> find_permission_refusal(Path private_key);

/// The exit code of `ssh-add -d`. None if it cannot be run, or does not end by itself in time.
Task<std::optional<int>> delete_from_agent(Path private_key);

}  // namespace tavrin::openssh
