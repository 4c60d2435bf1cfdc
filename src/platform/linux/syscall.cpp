/*
 * Turns errno values into exceptions and holds the shared descriptor helpers for closing, writing
 * and locking. Callers meet most failures through check, which throws last_os_error.
 */
#include "platform/linux/syscall.h"

#include <system_error>

#include <poll.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/handle.h"

namespace tavrin::platform {
namespace {

IoErrorKind kind_of(int code) {
  switch (code) {
    case ENOENT: return IoErrorKind::NotFound;
    case EEXIST: return IoErrorKind::AlreadyExists;
    case EACCES:
    case EPERM: return IoErrorKind::PermissionDenied;
    case EADDRINUSE: return IoErrorKind::AddressInUse;
    case ECONNREFUSED: return IoErrorKind::ConnectionRefused;
    case ECONNABORTED:
    case ECONNRESET: return IoErrorKind::ConnectionReset;
    case EPIPE: return IoErrorKind::BrokenPipe;
    case EMFILE:
    case ENFILE:
    case ENOBUFS:
    case ENOMEM: return IoErrorKind::OutOfResources;
    default: return IoErrorKind::Other;
  }
}

}  // namespace

IoError os_error(int code) {
  // Code 2, for instance, has the kind NotFound and a message ending in "(os error 2)".
  return {kind_of(code),
          fmt::format("{} (os error {})", std::system_category().message(code), code)};
}

// Must run before another call can overwrite errno.
IoError last_os_error() { return os_error(errno); }

Handle::~Handle() {
  if (*this) close(native_);
}

Handle Handle::checked(NativeHandle native) { return Handle(check(native)); }

void write_all(int descriptor, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t size =
        uninterrupted([&] { return write(descriptor, bytes.data(), bytes.size()); });
    if (size == -1 && errno == EAGAIN) {
      // Another holder of a standard stream may have made it non-blocking.
      pollfd writable{descriptor, POLLOUT, 0};
      // Waits without a limit; its result does not matter, because the loop tries the write again.
      poll(&writable, 1, -1);
    } else {
      // A write may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
      // Other errors throw here.
      bytes.remove_prefix(check(size));
    }
  }
}

void lock_exclusively(int descriptor) {
  check(uninterrupted([&] { return flock(descriptor, LOCK_EX); }));
}

bool lock_exclusively_if_free(int descriptor) {
  if (uninterrupted([&] { return flock(descriptor, LOCK_EX | LOCK_NB); }) == 0) return true;
  // Only a lock held elsewhere gives false; other failures throw.
  if (errno == EWOULDBLOCK) return false;
  throw last_os_error();
}

}  // namespace tavrin::platform
