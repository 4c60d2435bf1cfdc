#pragma once

#include <string>
#include <string_view>

#include <openssl/evp.h>

#include "base/scope.h"
#include "identity/sign_in/jwks.h"

// The asymmetric signatures of RFC 7518 and RFC 8037, checked by OpenSSL.
namespace tavrin::identity {

struct JwsAlgorithm;

/// Null unless it is one of the nine that we accept.
const JwsAlgorithm* find_jws_algorithm(std::string_view name);

class VerificationKey {
 public:
  /// From the key material alone. Throws an `Error`.
  explicit VerificationKey(const Jwk& jwk);

  /// Throws an `Error` if the algorithm is not meant for this type of key or this curve.
  bool verify(const JwsAlgorithm& algorithm, std::string_view message,
              std::string_view signature) const;

 private:
  std::string family_;
  Owned<EVP_PKEY, EVP_PKEY_free> key_;
};

}  // namespace tavrin::identity
