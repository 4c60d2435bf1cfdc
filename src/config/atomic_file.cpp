#include "config/atomic_file.h"

#include <functional>

#include "async/blocking.h"
#include "platform/files.h"
#include "platform/folder_lock.h"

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
  const Path temporary = target.with_suffix(".tavrin-tmp");
  blaming(temporary, [&] { write(temporary); });
  blaming(target, [&] { platform::rename_replacing(temporary, target); });
}

void replace_own(const Path& target, std::string_view contents, Readers readers) {
  replace_through_temporary(target, [&](const Path& temporary) {
    platform::remove_file(temporary);  // A leftover would keep its own access list.
    platform::write_file(temporary, contents, readers);
  });
}

Path follow_links(const Path& path) {
  if (!platform::file_status(path, platform::Links::Keep)) return path;
  // A link that leads nowhere yet can be resolved once its target exists.
  if (!platform::file_status(path)) File::create(path, Readers::Owner);
  return platform::canonical_path(path);
}

void replace_users(const Path& named, std::string_view contents) {
  const Path target = blaming(named, [&] { return follow_links(named); });
  replace_through_temporary(target, [&](const Path& temporary) {
    platform::remove_file(temporary);  // A leftover may have been made read-only.
    File file = File::create(temporary, Readers::Owner);
    if (platform::file_exists(target)) platform::copy_permissions(target, temporary);
    file.write(contents);
    file.flush();
  });
}

Task<FolderLock> lock_folder(Path folder, async::GiveUp give_up) {
  try {
    platform::create_directories(folder);
    co_return co_await async::take_lock<FolderLock>(folder.empty() ? "." : folder,
                                                    std::move(give_up));
  } catch (const IoError& error) {
    throw ReplaceError(error, folder);
  }
}

Task<> replace_in_turn(Path folder, std::function<void()> replace, async::GiveUp give_up) {
  FolderLock granted = co_await lock_folder(std::move(folder), std::move(give_up));
  // The worker holds the lock, because it goes on when we are cancelled.
  co_await async::run_blocking(
      [granted = std::move(granted), replace = std::move(replace)]() mutable {
        const FolderLock lock = std::move(granted);
        replace();
      });
}

}  // namespace

Task<> write_file_atomic(Path target, std::string contents, Readers readers,
                         async::GiveUp give_up) {
  Path folder = target.parent_path();
  return replace_in_turn(
      std::move(folder), [=] { replace_own(target, contents, readers); }, std::move(give_up));
}

Task<> replace_user_file(Path target, std::string contents, async::GiveUp give_up) {
  Path folder = target.parent_path();
  return replace_in_turn(
      std::move(folder), [=] { replace_users(target, contents); }, std::move(give_up));
}

}  // namespace tavrin::config
