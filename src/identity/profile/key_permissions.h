#pragma once

#include <optional>
#include <string>

#include "async/task.h"
#include "base/path.h"

// The access rights of a private key, as OpenSSH judges them. Failures are `IdentityError`s.
namespace tavrin::identity {

/// None when OpenSSH accepts them, otherwise its complaint on one line. Fails when it cannot read
/// the key for another reason, such as a passphrase.
Task<std::optional<std::string>> check_key_permissions(Path private_key);

/// Leaves the key to the current user alone. Fails if OpenSSH still refuses its permissions.
Task<> tighten_key_permissions(Path private_key);

}  // namespace tavrin::identity
