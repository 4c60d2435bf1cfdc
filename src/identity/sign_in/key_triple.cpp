/*
 * Guards, stages and replaces the SSH key files at the managed path. A caller takes the triple
 * lock, refuses a foreign key, sweeps and fills the staging paths, and then has `promote_triple`
 * rename the staged files over the final ones. Whose key it is rests on the public key file, which
 * decides both the refusal and whether a lone private key is moved aside. Clean-up only logs its
 * failures, while a failed rename throws.
 */
#include "identity/sign_in/key_triple.h"

#include <algorithm>
#include <array>

#include "identity/error.h"
#include "identity/file_lock.h"
#include "identity/log.h"
#include "openssh/tools.h"
#include "platform/environment.h"

namespace tavrin::identity {
namespace {

constexpr logging::Logger rollback_log("rollback");

std::optional<std::string> read_ed25519_pubkey_comment(const Path& file) {
  try {
    return openssh::ed25519_pubkey_comment(platform::read_text_file(file));
  } catch (const IoError&) {
    return std::nullopt;
  }
}

// Each file has its own try, so one that cannot be removed does not keep the others.
void remove_or_warn(const SshTriple& staged, const logging::Logger& log, std::string_view warning) {
  for (const Path& file : {staged.certificate, staged.public_key, staged.private_key}) {
    try {
      platform::remove_file(file);
    } catch (const IoError& error) {
      log.warn(warning, {{"path", file}, {"error", error}});
    }
  }
}

// The names stand in the order of the enumerators, so `NotPresent`, which is 1, gives the second;
// `at` throws for an enumerator without a name.
std::string_view name_of(AgentRemoval removal) {
  constexpr std::array names{"Cleared", "NotPresent", "AgentUnavailable"};
  return names.at(std::to_underlying(removal));
}

void move_aside(const Path& private_key) {
  // A clock set before 1970 counts as 0, which keeps a minus sign out of the file name.
  const auto seconds = std::max<std::int64_t>(wall_now().time_since_epoch() / 1s, 0);
  const Path reclaimed =
      private_key.with_suffix(fmt::format(".reclaimed-{}-{}", seconds, platform::process_id()));
  try {
    platform::rename_replacing(private_key, reclaimed);
  } catch (const IoError& error) {
    throw IdentityError::io(fmt::format("moving the unattributable key {} aside to {}: {}",
                                        private_key, reclaimed, error));
  }
  sign_in_log.info("moved an unattributable private key aside instead of replacing it",
                   {{"step", "promoting_triple"}, {"preserved", reclaimed}});
}

void promote(const Path& staged, const Path& target) {
  try {
    platform::rename_replacing(staged, target);
  } catch (const IoError& error) {
    throw IdentityError::io(
        fmt::format("promoting {} into place at {}: {}", staged, target, error));
  }
}

}  // namespace

bool holds_foreign_key(const SshTriple& triple) {
  // A file that exists but cannot be read gives `nullopt`, which equals no string, so it counts as
  // foreign.
  return platform::file_exists(triple.public_key) &&
         read_ed25519_pubkey_comment(triple.public_key) != managed_key_comment;
}

void refuse_foreign_key(const SshTriple& triple) {
  if (holds_foreign_key(triple))
    throw IdentityError::foreign_key_at_managed_path(triple.public_key);
}

Task<platform::FileLock> acquire_triple_lock(const SshTriple& triple) {
  return acquire_lock(triple.private_key.with_suffix(".lock"));
}

SshTriple staging_path(const SshTriple& triple) {
  return SshTriple::of(triple.private_key.with_suffix(".staging"));
}

void sweep_stale_staging(const SshTriple& staged) {
  remove_or_warn(staged, sign_in_log, "could not sweep a stale staging file; keygen may refuse");
}

void remove_orphans(const SshTriple& staged) {
  remove_or_warn(staged, rollback_log, "failed to remove orphan after sign-in failure");
}

Task<AgentRemoval> ssh_add_delete(SshTriple triple) {
  if (!platform::file_exists(triple.public_key)) co_return AgentRemoval::NotPresent;
  const std::optional<int> code = co_await openssh::delete_from_agent(triple.private_key);
  if (code == 0) co_return AgentRemoval::Cleared;
  if (code == 1) co_return AgentRemoval::NotPresent;
  // No exit code at all and code 2 both mean an unavailable agent, without a warning; a code such
  // as 3 gives the same result but is logged.
  if (code && code != 2) {
    sign_out_log.warn("ssh-add returned unexpected exit code; treating as agent-unavailable",
                      {{"code", code}});
  }
  co_return AgentRemoval::AgentUnavailable;
}

Task<> promote_triple(SshTriple staged, SshTriple triple) {
  // This comes first because the removal needs the old public key file, which the renames below
  // replace. The result is only logged, so an unavailable agent does not stop the promotion.
  const AgentRemoval agent = co_await ssh_add_delete(triple);
  if (platform::file_exists(triple.private_key) && !platform::file_exists(triple.public_key)) {
    move_aside(triple.private_key);
  }
  promote(staged.private_key, triple.private_key);
  promote(staged.public_key, triple.public_key);
  promote(staged.certificate, triple.certificate);
  sign_in_log.info("promoted the freshly minted SSH triple into place",
                   {{"step", "promoting_triple"}, {"agent", name_of(agent)}});
}

}  // namespace tavrin::identity
