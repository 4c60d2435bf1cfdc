#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin::openssh {

/// When a certificate holds.
struct CertValidity {
  std::chrono::sys_seconds valid_after;
  std::chrono::sys_seconds valid_before;
};

/// What an OpenSSH certificate says. Its signature is the server's to check.
struct Certificate {
  std::string type;  ///< Such as "ssh-ed25519-cert-v01@openssh.com".
  std::string blob;
  std::string key_id;
  std::vector<std::string> principals;

  /// None when an end of the window has no date, as with a certificate that never expires.
  std::optional<CertValidity> validity;

  /// The one-line form, without a line end.
  std::string to_openssh() const;
};

/// From wire bytes, or from the text of a "-cert.pub" file. Both throw an `Error`.
Certificate certificate_from_blob(std::string_view blob);
Certificate parse_certificate(std::string_view text);

/// None also when the text is no certificate.
std::optional<CertValidity> read_cert_validity(std::string_view text);

}  // namespace tavrin::openssh
