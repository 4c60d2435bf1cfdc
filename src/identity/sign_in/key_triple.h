#pragma once

#include <string_view>

#include "async/task.h"
#include "identity/profile/paths.h"
#include "platform/files.h"

// The managed key, its public key and its certificate, as files.
namespace tavrin::identity {

/// The comment by which we know a public key to be ours.
inline constexpr std::string_view managed_key_comment = "quandel-identity";

/// Whether there is a public key at the managed path that we did not create.
bool holds_foreign_key(const SshTriple& triple);

/// Throws `ForeignKeyAtManagedPath` if there is.
void refuse_foreign_key(const SshTriple& triple);

/// Held across processes for every change of the files. Never take it with the refresh lock.
Task<platform::FileLock> acquire_triple_lock(const SshTriple& triple);

/// Where the next triple is put together.
SshTriple staging_path(const SshTriple& triple);

/// Both remove the staged files, of an earlier run and of a failed one. They only warn.
void sweep_stale_staging(const SshTriple& staged);
void remove_orphans(const SshTriple& staged);

enum class AgentRemoval { Cleared, NotPresent, AgentUnavailable };

/// Takes the key out of ssh-agent, which knows it by its public key. Never fails.
Task<AgentRemoval> ssh_add_delete(SshTriple triple);

/// Moves the staged files over the final ones. A private key without a public key cannot be shown
/// to be ours, and is moved aside first. Throws an `IdentityError`.
Task<> promote_triple(SshTriple staged, SshTriple triple);

}  // namespace tavrin::identity
