#pragma once

#include <string>
#include <string_view>

#include "base/secret.h"

// Unencrypted private keys in OpenSSH's own format. Failures are `Error`s.
namespace tavrin::openssh {

/// The text of a new key's file.
Secret generate_ed25519_private_key(std::string_view comment);

/// The line of the key's ".pub" file: with its comment, without a line end.
std::string public_line_of(const Secret& private_key);

}  // namespace tavrin::openssh
