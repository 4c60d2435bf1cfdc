/*
 * Wraps POSIX file calls so that failures surface as exceptions and descriptors are owned by
 * handles. Opening goes through open_file, and both kinds of status query end in status_of. Locks
 * are flock locks, which are advisory: they bind only code that asks for them, as FileLock and
 * rename_unless_held do.
 */
#include "platform/files.h"

#include <cstdio>
#include <cstdlib>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/scope.h"
#include "platform/linux/syscall.h"

namespace tavrin::platform {
namespace {

// The mode matters only when the call creates the file, and the umask may narrow it further.
// O_CLOEXEC keeps the descriptor out of programs started meanwhile by other threads.
Handle open_file(const Path& path, int flags, Readers readers = Readers::Default) {
  const mode_t mode = readers == Readers::Owner ? 0600 : 0666;
  return Handle::checked(
      uninterrupted([&] { return open(path.c_str(), flags | O_CLOEXEC, mode); }));
}

FileType type_of(mode_t mode) {
  if (S_ISREG(mode)) return FileType::Regular;
  if (S_ISDIR(mode)) return FileType::Directory;
  return S_ISLNK(mode) ? FileType::Link : FileType::Other;
}

FileStatus status_of(const struct stat& status) {
  return FileStatus{
      .type = type_of(status.st_mode),
      .size = static_cast<std::uint64_t>(status.st_size),
      .modified = std::chrono::sys_seconds(std::chrono::seconds(status.st_mtim.tv_sec)) +
                  std::chrono::nanoseconds(status.st_mtim.tv_nsec),
  };
}

}  // namespace

File File::open(const Path& path) { return File(open_file(path, O_RDONLY)); }

File File::create(const Path& path, Readers readers) {
  Handle file = open_file(path, O_WRONLY | O_CREAT | O_TRUNC, readers);
  if (readers == Readers::Owner) check(fchmod(file.get(), 0600));  // It may have existed.
  return File(std::move(file));
}

// O_EXCL makes an existing name an error, even a dangling link. While the file stays open, the
// lock taken here is what makes rename_unless_held refuse to move it.
File File::create_new(const Path& path, Readers readers) {
  Handle file = open_file(path, O_WRONLY | O_CREAT | O_EXCL, readers);
  flock(file.get(), LOCK_EX | LOCK_NB);  // Stands in for Windows' sharing mode, where it can.
  return File(std::move(file));
}

// May return fewer bytes than asked; zero for a non-empty buffer means the end of the file.
std::size_t File::read_some(std::span<char> buffer) {
  return check(uninterrupted([&] { return read(handle_.get(), buffer.data(), buffer.size()); }));
}

void File::write(std::string_view bytes) { write_all(handle_.get(), bytes); }

void File::flush() { check(fsync(handle_.get())); }

FileStatus File::status() const {
  struct stat status{};
  check(fstat(handle_.get(), &status));
  return status_of(status);
}

FileLock::FileLock(const Path& path) : handle_(open_file(path, O_RDWR | O_CREAT, Readers::Owner)) {
  lock_exclusively(handle_.get());
}

// On failure the handle closes as it goes out of scope, and the file stays behind for the next
// attempt.
std::optional<FileLock> FileLock::if_free(const Path& path) {
  Handle file = open_file(path, O_RDWR | O_CREAT, Readers::Owner);
  if (!lock_exclusively_if_free(file.get())) return std::nullopt;
  return FileLock(std::move(file));
}

FileLock::~FileLock() {
  // Closing alone would not release the lock while a child between fork and exec still shares the
  // open file; an explicit unlock does.
  if (handle_) flock(handle_.get(), LOCK_UN);
}

std::optional<FileStatus> file_status(const Path& path, Links links) {
  struct stat status{};
  const int flags = links == Links::Keep ? AT_SYMLINK_NOFOLLOW : 0;
  if (fstatat(AT_FDCWD, path.c_str(), &status, flags) == -1) {
    // When links are followed, a dangling link also ends up here and counts as missing.
    if (errno == ENOENT) return std::nullopt;
    throw last_os_error();
  }
  return status_of(status);
}

void rename_replacing(const Path& from, const Path& to) {
  check(std::rename(from.c_str(), to.c_str()));
}

void rename_unless_held(const Path& from, const Path& to) {
  // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO. The handle lives
  // until the function returns, so the lock covers the rename.
  const Handle file = open_file(from, O_RDONLY | O_NONBLOCK);
  if (!lock_exclusively_if_free(file.get())) throw os_error(EWOULDBLOCK);
  rename_replacing(from, to);
}

void copy_permissions(const Path& from, const Path& to) {
  struct stat status{};
  check(stat(from.c_str(), &status));
  // Drops the file type bits: 0100644 becomes 0644.
  check(chmod(to.c_str(), status.st_mode & 07777));
}

void set_readers(const Path& path, Readers readers) {
  // chmod ignores the umask, so these modes apply exactly.
  check(chmod(path.c_str(), readers == Readers::Owner ? 0600 : 0644));
}

bool remove_file(const Path& path) {
  if (unlink(path.c_str()) == 0) return true;
  if (errno == ENOENT) return false;
  throw last_os_error();
}

// OpenSSH refuses files in a folder that the group may write to, whatever the umask.
void create_directory(const Path& path) { check(mkdir(path.c_str(), 0755)); }

void remove_empty_directory(const Path& path) { check(rmdir(path.c_str())); }

std::vector<Path> list_directory(const Path& path) {
  const Owned<DIR, closedir> directory(opendir(path.c_str()));
  if (!directory) throw last_os_error();
  std::vector<Path> entries;
  // Entries come in whatever order the file system gives them, so callers that need an order must
  // sort.
  while (const dirent* entry = readdir(directory.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back(path / name);
  }
  return entries;
}

Path canonical_path(const Path& path) {
  // Given a null buffer, realpath allocates the result, which is ours to free. It fails if any
  // part of the path does not exist.
  const Owned<char, std::free> resolved(realpath(path.c_str(), nullptr));
  if (!resolved) throw last_os_error();
  return resolved.get();
}

}  // namespace tavrin::platform
