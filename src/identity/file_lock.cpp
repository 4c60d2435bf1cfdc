/*
 * Makes the lock's directory before taking the lock, and turns an `IoError` from either step into
 * an `IdentityError` that names the step and the path.
 */
#include "identity/file_lock.h"

#include "identity/error.h"

namespace tavrin::identity {

Task<platform::FileLock> acquire_lock(Path path) {
  try {
    platform::create_directories(path.parent_path());
  } catch (const IoError& error) {
    throw io_error_with_context("creating lock dir", path.parent_path(), error);
  }
  try {
    co_return co_await async::take_lock<platform::FileLock>(path);
  } catch (const IoError& error) {
    throw io_error_with_context("opening lock file", path, error);
  }
}

}  // namespace tavrin::identity
