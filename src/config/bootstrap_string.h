#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace tavrin::config {

/// What an administrator hands out for key mode: "<host>#fp=SHA256:<base64>".
struct KeyModeBootstrap {
  std::string host;         ///< As written, with any brackets and port.
  std::string fingerprint;  ///< As OpenSSH prints it: "SHA256:" and no padding.
};

enum class BootstrapStringErrorKind {
  MissingSeparator,
  EmptyHost,
  ImplausibleHost,
  MalformedFingerprint,
};
using BootstrapStringError = ErrorOf<BootstrapStringErrorKind>;

KeyModeBootstrap parse_bootstrap_string(std::string_view text);

}  // namespace tavrin::config
