/*
 * Locks a folder by holding an flock on its own descriptor, either waiting for it or giving up at
 * once.
 */
#include "platform/folder_lock.h"

#include <fcntl.h>

#include "platform/linux/syscall.h"

namespace tavrin::platform {
namespace {

Handle open_folder(const Path& folder) {
  // A folder cannot be opened for writing, and flock does not need it to be.
  return Handle::checked(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

FolderLock::FolderLock(const Path& folder) : handle_(open_folder(folder)) {
  lock_exclusively(handle_.get());
}

std::optional<FolderLock> FolderLock::if_free(const Path& folder) {
  Handle folder_handle = open_folder(folder);
  if (!lock_exclusively_if_free(folder_handle.get())) return std::nullopt;
  return FolderLock(std::move(folder_handle));
}

}  // namespace tavrin::platform
