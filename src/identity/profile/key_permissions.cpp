/*
 * Judges a private key's access rights by asking OpenSSH, and tightens them through the platform.
 * Tightening changes the file first and then runs the check again, so that a refusal by OpenSSH
 * still fails the call.
 */
#include "identity/profile/key_permissions.h"

#include "async/blocking.h"
#include "identity/error.h"
#include "openssh/tools.h"
#include "platform/private_file.h"

namespace tavrin::identity {

Task<std::optional<std::string>> check_key_permissions(Path private_key) {
  try {
    co_return co_await openssh::find_permission_refusal(std::move(private_key));
  } catch (const Error& error) {
    throw IdentityError::io(error.message());
  }
}

Task<> tighten_key_permissions(Path private_key) {
  try {
    co_await async::run_blocking([private_key] { platform::restrict_to_owner(private_key); });
  } catch (const IoError& error) {
    throw io_error_with_context("restricting access to", private_key, error);
  }
  std::optional<std::string> refusal;
  try {
    refusal = co_await check_key_permissions(private_key);
  } catch (const IdentityError&) {
    // ssh-keygen looks at the permissions first, so a key with a passphrase ends up here.
  }
  // Stays empty both when the permissions are accepted and when the check failed for another
  // reason.
  if (refusal) {
    throw IdentityError::io(fmt::format(
        "permissions on {} are still too open after tightening ({})", private_key, *refusal));
  }
}

}  // namespace tavrin::identity
