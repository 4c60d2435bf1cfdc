#pragma once

#include <functional>
#include <string>
#include <vector>

#include "async/task.h"
#include "base/error.h"
#include "base/path.h"
#include "platform/files.h"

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

/// Runs `update` on a worker while the folders are locked, shielded, so that a file that it reads
/// and then replaces changes in between in no other process. It replaces at most one file in each
/// folder. The folders are locked in the order given, which every caller keeps. Its answer is
/// passed on, and so is what it throws. Within it, these two replace a file without taking the
/// lock again.
Task<bool> update_in_turn(std::vector<Path> folders, std::function<bool()> update);
Task<bool> update_in_turn(Path folder, std::function<bool()> update);
void replace_own_file(const Path& target, std::string_view contents,
                      platform::Readers readers = platform::Readers::Default);
void replace_user_file_now(const Path& target, std::string_view contents);

}  // namespace tavrin::config
