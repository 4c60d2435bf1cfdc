#pragma once

#include <string>
#include <string_view>

#include "base/secret.h"
#include "base/time.h"
#include "identity/sign_in/jwks.h"

namespace tavrin::identity {

struct IdTokenExpectations {
  std::string_view issuer;
  std::string_view client_id;
  const Secret& nonce;
  WallTime now;
};

struct VerifiedClaims {
  std::string subject;
  std::string email;
};

/// Checks the signature under the first of `keys` that has the token's `kid`, and then the claims.
/// Throws an `IdentityError` of the kind `Auth`.
VerifiedClaims verify_id_token(std::string_view id_token, const JwkSet& keys,
                               const IdTokenExpectations& expected);

}  // namespace tavrin::identity
