#include "base/encoding.h"
#include "fuzz.h"
#include "identity/ca/x509.h"
#include "openssh/certificate.h"
#include "openssh/private_key.h"
#include "openssh/public_key.h"

namespace tavrin {

void fuzz(std::string_view input) {
  may_refuse([&] { return openssh::parse_public_key(input); });
  may_refuse([&] { return openssh::public_key_from_blob(input); });
  may_refuse([&] { return openssh::public_line_of(Secret(std::string(input))); });
  may_refuse([&] { return identity::parse_pem_certificates(input); });

  // As wire bytes too, since few changes to a line leave it valid Base64.
  for (const std::string& line :
       {std::string(input), "ssh-ed25519-cert-v01@openssh.com " + encode_base64(input)}) {
    may_refuse([&] { return openssh::parse_certificate(line); });
    openssh::read_cert_validity(line);
  }
}

}  // namespace tavrin
