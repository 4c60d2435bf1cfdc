/*
 * Replaces a trust file by writing a staging file and renaming it over the target. The folder
 * check comes first, so nothing is written when the target lies outside the home folder.
 */
#include "identity/profile/trust_file.h"

#include "identity/error.h"
#include "platform/files.h"
#include "platform/random.h"

namespace tavrin::identity {
namespace {

void require_under(const Path& home_anchor, const Path& target) {
  // Resolves the folder rather than the target, which may not exist yet.
  const Path folder = platform::canonical_path(target.parent_path());
  if (!folder.is_within(platform::canonical_path(home_anchor))) {
    throw Error(fmt::format("{} is not under the home folder {}", folder, home_anchor));
  }
}

}  // namespace

void write_trust_file_atomic(const Path& home_anchor, const Path& target, std::string_view bytes) {
  // Lies beside the target, so the rename stays within one folder; the random part keeps
  // concurrent writers apart.
  const Path staging =
      target.with_suffix(fmt::format(".tmp.{:016x}", platform::random_number<std::uint64_t>()));
  try {
    require_under(home_anchor, target);
    platform::write_file(staging, bytes, platform::Readers::Owner);
    platform::rename_replacing(staging, target);
  } catch (const Error& error) {
    platform::remove_file_quietly(staging);
    throw IdentityError::io(fmt::format(
        "failed to safely write trust file {}: {} (no on-disk state was changed)", target, error));
  }
}

}  // namespace tavrin::identity
