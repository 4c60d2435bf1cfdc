#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/secret.h"

// The user's credential store: Credential Manager on Windows, the Secret Service on Linux. Every
// function blocks, never prompts, and throws a `CredentialError`.
namespace tavrin::platform {

enum class CredentialErrorKind { NoBackend, Locked, Io };
using CredentialError = ErrorOf<CredentialErrorKind>;

struct CredentialName {
  const char* service;
  const char* account;
};

/// The largest value that `write_credential` keeps, in bytes.
std::size_t credential_capacity();

/// None when there is no such credential. A locked store is an error.
std::optional<Secret> read_credential(CredentialName name);

/// `label` is what the system's own tools show for it.
void write_credential(CredentialName name, const std::string& label, const Secret& value);

/// Succeeds when there is none.
void delete_credential(CredentialName name);

}  // namespace tavrin::platform
