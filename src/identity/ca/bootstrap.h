#pragma once

#include <string>
#include <string_view>

#include "async/task.h"
#include "identity/ca/x509.h"

// First contact with a certificate authority. Failures are `IdentityError`s.
namespace tavrin::identity {

/// What an administrator hands out for certificate mode: "https://<service>#fp=<sha256-hex>".
struct BootstrapUrl {
  std::string service_url;  ///< Without a trailing "/".
  std::string fingerprint;  ///< In lower case.
};

BootstrapUrl parse_bootstrap_url(std::string_view text);

/// Nothing vouches for the server yet, so of all that it offers only the certificate with the
/// fingerprint is taken.
Task<RootCertificate> fetch_pinned_root(BootstrapUrl bootstrap);

}  // namespace tavrin::identity
