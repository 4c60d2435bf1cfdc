/*
 * Vets the user's private key for enrollment, working from its path. One function refuses whatever
 * is not a regular file and gives an absolute name for it. The other asks OpenSSH's question about
 * the permissions and, with the flag or the user's consent, restricts the file; a refusal that is
 * not remedied ends in an error.
 */
#include "enrollment/identity_file.h"

#include "async/terminal.h"
#include "enrollment/enroll_key.h"
#include "identity/error.h"
#include "identity/profile/key_permissions.h"
#include "platform/console.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tavrin::enrollment {
namespace {

using enum EnrollKeyErrorKind;
using platform::canonical_path;

Path absolute_name(const Path& path) {
  if (path.is_absolute()) return path;
  const Path joined = platform::current_dir() / path;
  // From /home/u, `keys/../id` becomes /home/u/id. If `keys` is a link to /mnt/k, the joined name
  // means /mnt/id instead, so the two differ and the joined spelling is kept.
  const Path plain = joined.lexically_normal();
  // After a link, ".." leads elsewhere than the spelling suggests.
  const bool same = platform::file_exists(plain) && canonical_path(plain) == canonical_path(joined);
  return same ? plain : joined;
}

Task<bool> prompt_restrict_key(Path path, std::string detail) {
  // Without a terminal nobody can answer, so this counts as a no, and the caller's error names the
  // flag to use instead.
  if (!platform::is_terminal(platform::StandardStream::Input)) co_return false;
  platform::err_line("\nThe identity file {} has permissions OpenSSH will refuse ({}).", path,
                     detail);
  try {
    co_return co_await async::confirm("Restrict access to your user only? [y/N] ");
  } catch (const IoError& error) {
    throw identity::IdentityError::io(error.message());
  }
}

}  // namespace

Path check_identity_file(const Path& path) {
  // The handler takes `IoError`s only, so the more exact errors thrown in this block pass it
  // unchanged.
  try {
    const auto status = platform::file_status(path);
    if (!status) {
      throw EnrollKeyError(IdentityMissing, fmt::format("identity file {} does not exist", path));
    }
    if (status->type != platform::FileType::Regular) {
      throw EnrollKeyError(IdentityNotFile,
                           fmt::format("identity file {} is not a regular file", path));
    }
    return absolute_name(path);
  } catch (const IoError& error) {
    throw EnrollKeyError(IdentityStat,
                         fmt::format("could not stat identity file {}: {}", path, error), error);
  }
}

Task<> ensure_key_permissions(Path path, bool fix) {
  std::optional<std::string> refusal;
  try {
    refusal = co_await identity::check_key_permissions(path);
  } catch (const identity::IdentityError& error) {
    // A check that fails leaves `refusal` empty, so the function returns after this warning; only
    // a definite refusal leads to the question.
    platform::err_line("[enroll-key] warning: could not check key permissions: {}", error);
  }
  if (!refusal) co_return;

  // The answer takes the place of the flag, so both ways of agreeing go through the same code
  // below.
  if (!fix) fix = co_await prompt_restrict_key(path, *refusal);
  if (!fix) {
    throw EnrollKeyError(
        PermissionsRefused,
        fmt::format("identity file {} has permissions OpenSSH will refuse ({}); enrollment "
                    "cancelled. Pass --fix-key-perms to restrict them non-interactively",
                    path, *refusal));
  }
  try {
    co_await identity::tighten_key_permissions(path);
  } catch (const identity::IdentityError& error) {
    throw EnrollKeyError(
        RestrictFailed,
        fmt::format("could not restrict permissions on identity file {}: {}", path, error), error);
  }
  platform::err_line("[enroll-key] restricted {} to owner-only access", path);
}

}  // namespace tavrin::enrollment
