#pragma once

#include <string>

#include "identity/ca/client.h"
#include "identity/profile/paths.h"
#include "identity/sign_in/cancel.h"

namespace tavrin::identity {

struct MintRequest {
  const CaClient& ca;
  const ConfigPaths& paths;
  const SshTriple& triple;
  const Secret& id_token;
  std::string email;
  std::string ssh_principal;
  const CancelSignal& cancel;
};

/// Has a new key certified and puts it in place of the old one, which a refusal or a cancellation
/// leaves as it was. Then refreshes known_hosts, where a failure only warns. Throws an
/// `IdentityError`.
Task<openssh::Certificate> mint_certificate(MintRequest request);

}  // namespace tavrin::identity
