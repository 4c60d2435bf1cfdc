#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/linux/syscall.h"

namespace tavrin::platform {
namespace {

Handle open_folder(const Path& folder) {
  return Handle::checked(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace

FolderLock::FolderLock(const Path& folder) : handle_(open_folder(folder)) {
  check(uninterrupted([&] { return flock(handle_.get(), LOCK_EX); }));
}

std::optional<FolderLock> FolderLock::if_free(const Path& folder) {
  Handle folder_handle = open_folder(folder);
  if (uninterrupted([&] { return flock(folder_handle.get(), LOCK_EX | LOCK_NB); }) == 0) {
    return FolderLock(std::move(folder_handle));
  }
  if (errno == EWOULDBLOCK) return std::nullopt;
  throw last_os_error();
}

}  // namespace tavrin::platform
