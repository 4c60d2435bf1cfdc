#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include "platform/linux/syscall.h"

namespace tavrin::platform {

FolderLock::FolderLock(const Path& folder)
    : handle_(Handle::checked(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) {
  check(uninterrupted([&] { return flock(handle_.get(), LOCK_EX); }));
}

}  // namespace tavrin::platform
