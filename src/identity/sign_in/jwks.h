#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/task.h"

namespace tavrin::identity {

/// A JSON Web Key, with its members still encoded. One that is absent or no text is empty.
struct Jwk {
  std::optional<std::string> kid;
  std::string kty;
  std::string crv;
  std::string n;
  std::string e;
  std::string x;
  std::string y;
};

using JwkSet = std::vector<Jwk>;

/// Keys of unknown kinds do no harm until a token names one. Throws an `Error`.
JwkSet parse_jwks(std::string_view json);

/// Throws an `IdentityError`.
Task<JwkSet> fetch_jwks(std::string jwks_uri);

}  // namespace tavrin::identity
