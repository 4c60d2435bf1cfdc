#pragma once

#include <memory>
#include <optional>
#include <string>

#include "async/task.h"
#include "base/secret.h"
#include "base/time.h"
#include "identity/ca/provisioner.h"
#include "identity/error.h"
#include "identity/token/endpoint.h"

namespace tavrin::identity {

struct AccessToken {
  Secret token;
  WallTime expires_at;

  AccessToken clone() const { return {token.clone(), expires_at}; }
};

/// Where the retained refresh token may be redeemed, and as whom.
struct SessionClient {
  std::string issuer;
  std::string token_endpoint;
  OauthClient client;
};

/// Turns the retained session into access tokens. Copies share one cache, and serve their callers
/// in turn; a task may outlive the copy that made it. Failures are `IdentityError`s.
///
/// A refresh token is spent by its use, so once a request is on its way it runs on until the new
/// token is stored, also if its caller is cancelled, and the runtime waits for that.
class TokenAccess {
 public:
  explicit TokenAccess(SessionClient session);

  /// The cached token while it has more than a minute left, otherwise a new one.
  Task<AccessToken> access_token() const;

  /// Always a new one.
  Task<AccessToken> refresh_access_token() const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

/// How long the step that runs on takes where the store answers, as Credential Manager does at
/// once: the refresh's own limit, and then storing the rotated token, with time to spare for its
/// tries. A keyring that has stopped answering can hold the step for up to three times
/// `keyring_time_limit` more, in which its tries most likely fail all the same. A parent that asks
/// a child to stop waits so long before it kills it.
inline constexpr Duration rotation_time_limit = refresh_time_limit + 2s;

/// False when only a new sign-in can help: the session is missing, or the provider has refused it.
bool is_transient(const IdentityError& redeem_error);

}  // namespace tavrin::identity
