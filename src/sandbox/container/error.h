/*
 * The kinds of failure from choosing, starting, creating or provisioning a container.
 */
#pragma once

#include "base/error.h"

namespace tavrin::sandbox {

enum class ContainerErrorKind {
  Ambiguous,
  Unresumable,
  UpFailed,
  StartFailed,
  SftpInstall,
  SambaInstall,
};

using ContainerError = ErrorOf<ContainerErrorKind>;

}  // namespace tavrin::sandbox
