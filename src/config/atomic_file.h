#pragma once

#include <functional>
#include <string>
#include <vector>

#include "async/blocking.h"
#include "async/shield.h"
#include "async/task.h"
#include "base/error.h"
#include "base/path.h"
#include "platform/files.h"
#include "platform/folder_lock.h"

// A file is replaced by writing and flushing "<file>.tavrin-tmp" and renaming that over it, so a
// reader, a power cut or a cancelled caller finds the old content or the new. Writers in all
// processes take turns by locking the file's folder, which is created if need be. The wait for that
// lock may be cancelled; the replacement, once the lock is held, is shielded.
namespace tavrin::config {

/// Reads as the system's error does, and knows the folder or file that failed.
class ReplaceError : public IoError {
 public:
  ReplaceError(const IoError& error, Path path) : IoError(error), path_(std::move(path)) {}

  const Path& path() const { return path_; }

 private:
  Path path_;
};

/// For a file of ours. `Owner` gives it the access list of a private key, as OpenSSH wants of a
/// file that it reads, whichever list its folder hands down.
Task<> write_file_atomic(Path target, std::string contents,
                         platform::Readers readers = platform::Readers::Default);

/// For a file of the user's: a symbolic link stays and its target is replaced, and the file keeps
/// its permissions. A new one is private.
Task<> replace_user_file(Path target, std::string contents);

/// Locks the folders, making each if need be, in the order given, which every caller keeps: the
/// config folder before ~/.ssh. Each wait may be cancelled, and leaves no lock taken. Throws a
/// `ReplaceError` that names the folder.
Task<std::vector<platform::FolderLock>> lock_folders(std::vector<Path> folders);

/// Runs `update` on a worker while `locks` are held, shielded, so that the files that it reads and
/// then replaces change in between in no other process. `step` says what it finishes, and bounds
/// it by the renames that it makes. Its answer is passed on, and so is what it throws; the locks
/// are let go as it ends. Within it, the functions that say so replace a file without taking the
/// lock again.
template <typename Update>
Task<std::invoke_result_t<Update&>> update_locked(async::Step step,
                                                  std::vector<platform::FolderLock> locks,
                                                  Update update) {
  co_return co_await async::shield(
      step, async::run_blocking([locks = std::move(locks), update = std::move(update)]() mutable {
        const std::vector<platform::FolderLock> held = std::move(locks);
        return update();
      }));
}

/// Both steps at once, for an update that replaces at most one file in each folder.
Task<bool> update_in_turn(std::vector<Path> folders, std::function<bool()> update);
Task<bool> update_in_turn(Path folder, std::function<bool()> update);

/// Within `update_locked`.
void replace_own_file(const Path& target, std::string_view contents,
                      platform::Readers readers = platform::Readers::Default);
void replace_user_file_now(const Path& target, std::string_view contents);

}  // namespace tavrin::config
