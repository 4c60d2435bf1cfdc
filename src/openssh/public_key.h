#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrin::openssh {

class WireReader;

inline constexpr std::string_view ed25519_key_type = "ssh-ed25519";

struct PublicKey {
  std::string type;  ///< Such as "ssh-ed25519".
  std::string blob;  ///< The key's wire bytes, which begin with the type.

  /// "ssh-ed25519 AAAA…", without a comment or a line end.
  std::string to_openssh() const;

  /// "SHA256:…", as `ssh-keygen -l` shows it.
  std::string fingerprint() const;

  bool operator==(const PublicKey&) const = default;
};

/// From wire bytes, or from the one-line form with or without a comment. Both throw an `Error`.
PublicKey public_key_from_blob(std::string_view blob);
PublicKey parse_public_key(std::string_view text);

/// The comment on the first line of an ed25519 public-key file, its words joined by one blank.
std::optional<std::string> ed25519_pubkey_comment(std::string_view file_text);

/// The wire bytes of a one-line key or certificate, whose first word must name the type in them.
std::string blob_of_line(std::string_view text);

/// Passes over the fields that make a key of that type. Throws an `Error` for an unknown one.
void skip_key_material(WireReader& reader, std::string_view type);

}  // namespace tavrin::openssh
