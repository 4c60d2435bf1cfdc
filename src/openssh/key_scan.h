#pragma once

#include <string>

#include "async/task.h"
#include "base/error.h"
#include "openssh/public_key.h"

namespace tavrin::openssh {

enum class KeyscanErrorKind { InvalidHost, Timeout, NoEd25519, Ssh };
using KeyscanError = ErrorOf<KeyscanErrorKind>;

/// The key that the server on port 22 proves to hold. Nothing is sent after the key exchange.
Task<PublicKey> scan_ed25519_host_key(std::string host);

}  // namespace tavrin::openssh
