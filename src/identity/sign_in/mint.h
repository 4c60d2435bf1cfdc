#pragma once

#include <string>

#include "identity/ca/client.h"
#include "identity/profile/paths.h"

namespace tavrin::identity {

struct MintRequest {
  const CaClient& ca;
  const ConfigPaths& paths;
  const SshTriple& triple;
  const Secret& id_token;
  std::string email;
  std::string ssh_principal;
};

/// Has a new key certified and puts it in place of the old one, which a refusal or a cancellation
/// leaves as it was. Then refreshes known_hosts, where a failure only warns. Throws an
/// `IdentityError`.
///
/// The key's generation is shielded, and so is all that follows the certificate's issue, so that
/// a cancellation finds the keys as they were or as they are to be; only the triple lock and the
/// certificate request end at once.
Task<openssh::Certificate> mint_certificate(MintRequest request);

}  // namespace tavrin::identity
