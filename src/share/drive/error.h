/*
 * Names the ways in which mapping a drive can fail, and puts one common prefix before the reason
 * for a bad argument.
 */
#pragma once

#include <string_view>

#include "base/error.h"

namespace tavrin::share {

enum class MountErrorKind { Spawn, AlreadyMapped, PowerShellFailed, BadArgument, Unsupported };

using MountError = ErrorOf<MountErrorKind>;

inline MountError bad_mount_argument(std::string_view reason) {
  return {MountErrorKind::BadArgument, fmt::format("invalid mount argument: {}", reason)};
}

}  // namespace tavrin::share
