#pragma once

#include <optional>

#include "base/path.h"
#include "platform/handle.h"

namespace tavrin::platform {

/// An exclusive lock between processes, and between its holders in one, that leaves nothing in the
/// folder however its holder ends.
class FolderLock {
 public:
  /// Waits for as long as it takes. Throws an `IoError`.
  explicit FolderLock(const Path& folder);
  /// None if another holds the lock. Throws an `IoError`.
  static std::optional<FolderLock> if_free(const Path& folder);

 private:
  explicit FolderLock(Handle handle) : handle_(std::move(handle)) {}

  Handle handle_;
};

}  // namespace tavrin::platform
