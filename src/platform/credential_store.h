#pragma once

#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/secret.h"

// The user's credential store: Credential Manager on Windows, the Secret Service on Linux. Every
// function blocks, never prompts, and throws a `CredentialError`. Each gives up once `stop` is
// asked, with an `Io` error: a keyring that has stopped answering would hold it for as long as
// D-Bus waits for each of its messages, 25 s. Credential Manager answers at once.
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
std::optional<Secret> read_credential(CredentialName name, const std::stop_token& stop);

/// `label` is what the system's own tools show for it.
void write_credential(CredentialName name, const std::string& label, const Secret& value,
                      const std::stop_token& stop);

/// Succeeds when there is none.
void delete_credential(CredentialName name, const std::stop_token& stop);

}  // namespace tavrin::platform
