/*
 * Both kinds of replacement go through `replace_through_temporary` and differ in how they fill the
 * temporary file: ours takes the access list asked for, the user's takes the permissions of the
 * file that it replaces. The coroutines lock the target's folder and pass the work to
 * `update_locked`, while the plain functions count on a caller that holds the lock. An `IoError`
 * on the way becomes a `ReplaceError` with the path that the failing step worked on.
 */
#include "config/atomic_file.h"

#include "platform/files.h"

namespace tavrin::config {
namespace {

using platform::File;
using platform::FolderLock;
using platform::Readers;

auto blaming(const Path& path, auto step) {
  try {
    return step();
  } catch (const IoError& error) {
    throw ReplaceError(error, path);
  }
}

void replace_through_temporary(const Path& target, auto write) {
  // Lies beside the target, so the lock on the folder covers it too and the rename stays within
  // one folder.
  const Path temporary = target.with_suffix(".tavrin-tmp");
  blaming(temporary, [&] { write(temporary); });
  blaming(target, [&] { platform::rename_replacing(temporary, target); });
}

Path follow_links(const Path& path) {
  // Nothing is there yet, not even a link, so the path itself is what the rename will create.
  if (!platform::file_status(path, platform::Links::Keep)) return path;
  // A link that leads nowhere yet can be resolved once its target exists.
  if (!platform::file_status(path)) File::create(path, Readers::Owner);
  // Renaming over the unresolved path would replace the link and leave the file behind it
  // unchanged.
  return platform::canonical_path(path);
}

Task<FolderLock> lock_folder(Path folder) {
  try {
    platform::create_directories(folder);
    // A bare file name such as `config` has an empty parent path, which stands for the current
    // folder.
    co_return co_await async::take_lock<FolderLock>(folder.empty() ? "." : folder);
  } catch (const IoError& error) {
    throw ReplaceError(error, folder);
  }
}

}  // namespace

void replace_own_file(const Path& target, std::string_view contents, Readers readers) {
  replace_through_temporary(target, [&](const Path& temporary) {
    platform::remove_file(temporary);  // A leftover would keep its own access list.
    platform::write_file(temporary, contents, readers);
  });
}

void replace_user_file_now(const Path& named, std::string_view contents) {
  const Path target = blaming(named, [&] { return follow_links(named); });
  replace_through_temporary(target, [&](const Path& temporary) {
    platform::remove_file(temporary);  // A leftover may have been made read-only.
    File file = File::create(temporary, Readers::Owner);
    // Comes before the contents, so that they are not written under a wider access than the
    // target's. The file is already open by then, so copied read-only permissions do not prevent
    // the write.
    if (platform::file_exists(target)) platform::copy_permissions(target, temporary);
    file.write(contents);
    file.flush();
  });
}

Task<std::vector<FolderLock>> lock_folders(std::vector<Path> folders) {
  std::vector<FolderLock> granted;
  granted.reserve(folders.size());
  // Takes one lock at a time, in order. Two callers that took the same folders in opposite orders
  // could wait for each other forever.
  for (Path& folder : folders) granted.push_back(co_await lock_folder(std::move(folder)));
  co_return granted;
}

Task<bool> update_in_turn(std::vector<Path> folders, std::function<bool()> update) {
  // Has to be worked out before `folders` is moved from. Two folders give twice
  // `rename_time_limit` plus one second.
  const Duration at_most = static_cast<int>(folders.size()) * platform::rename_time_limit + 1s;
  std::vector<FolderLock> locks = co_await lock_folders(std::move(folders));
  co_return co_await update_locked({"a file is written", at_most}, std::move(locks),
                                   std::move(update));
}

Task<bool> update_in_turn(Path folder, std::function<bool()> update) {
  return update_in_turn(std::vector{std::move(folder)}, std::move(update));
}

Task<> write_file_atomic(Path target, std::string contents, Readers readers) {
  Path folder = target.parent_path();
  co_await update_in_turn(std::move(folder), [=] {
    replace_own_file(target, contents, readers);
    return true;
  });
}

Task<> replace_user_file(Path target, std::string contents) {
  Path folder = target.parent_path();
  co_await update_in_turn(std::move(folder), [=] {
    replace_user_file_now(target, contents);
    return true;
  });
}

}  // namespace tavrin::config
