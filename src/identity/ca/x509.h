#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrin::identity {

struct RootCertificate {
  std::string pem;          ///< Written anew, so it holds nothing but this certificate.
  std::string fingerprint;  ///< The SHA-256 of its DER form, in lower-case hex.
};

/// At least one. Throws an `IdentityError`.
std::vector<RootCertificate> parse_pem_certificates(std::string_view pem);

}  // namespace tavrin::identity
