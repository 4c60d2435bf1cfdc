#pragma once

#include <string>
#include <vector>

#include "async/task.h"
#include "identity/ca/provisioner.h"
#include "identity/profile/profile.h"
#include "openssh/certificate.h"
#include "openssh/public_key.h"

// The calls to step-ca. Failures are `IdentityError`s, and cancelling abandons the request.
namespace tavrin::identity {

struct CaClient {
  std::string service_url;  ///< Without a trailing "/".
  std::string roots;        ///< The only certificates that it trusts, as PEM.
};

/// Trusts the profile's bundle; without one, or in the trust mode "system", the web's roots.
CaClient profile_http_client(const IdentityProfile& profile);

/// In the authority's order.
Task<std::vector<OidcProvisioner>> fetch_provisioners(CaClient ca);

/// At least one.
Task<std::vector<openssh::PublicKey>> fetch_ssh_host_ca_keys(CaClient ca);

struct SshSignRequest {
  Secret id_token;  ///< The authority accepts it once.
  openssh::PublicKey public_key;
  std::string key_id;
  std::vector<std::string> principals;
};

Task<openssh::Certificate> sign_ssh_certificate(CaClient ca, SshSignRequest request);

}  // namespace tavrin::identity
