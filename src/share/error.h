#pragma once

#include "base/error.h"

namespace tavrin::share {

enum class ShareErrorKind {
  /// The host has answered, and there is no running workspace to serve.
  Select,
  Remote,
  PrepareSmbd,
  StartSmbd,
  SmbdChannelEnded,
  Bind,
  Accept,
  SessionConfig,
};

using ShareError = ErrorOf<ShareErrorKind>;

}  // namespace tavrin::share
