#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "async/task.h"
#include "base/secret.h"
#include "platform/files.h"

// The one slot of the credential store that holds the retained session. Failures are
// `IdentityError`s. A cancelled save or delete may still take place.
namespace tavrin::identity {

struct StoredToken {
  std::string issuer;
  std::string subject;
  std::string email;
  std::optional<std::string> client_id;
  Secret refresh_token;
};

bool stored_token_matches(const StoredToken& stored, std::string_view issuer,
                          std::string_view subject);

/// The record as it lies in the slot. Parsing throws an `Error` that quotes none of it.
Secret serialize_stored_token(const StoredToken& token);
StoredToken parse_stored_token(std::string_view json);

/// A provider that rotates spends the old token as it answers, so it is redeemed only while the
/// store could keep a successor twice its length. Throws an `IdentityError` otherwise.
void check_room_to_rotate(const StoredToken& stored);

/// Refuses any store but the system's own. The three calls below begin with it.
void ensure_keystore();

/// The longest that one of the calls below waits for a keyring that has stopped answering; then it
/// fails and gives up what it waits for. It is D-Bus's own limit for one message, of which a call
/// sends several: without it, a read waited 50 s for the first two alone. Credential Manager
/// answers at once.
inline constexpr Duration keyring_time_limit = 25s;

/// None when the slot is empty. Nothing is refreshed or sent.
Task<std::optional<StoredToken>> load_token();
Task<> save_token(const StoredToken& token);
Task<> delete_token();

/// The user's processes hold this from reading the slot until they have changed it.
Task<platform::FileLock> acquire_refresh_lock();

}  // namespace tavrin::identity
