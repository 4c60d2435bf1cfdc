#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

/// A file in the folder that is deleted as its one holder lets go.
HANDLE open_lock_file(const Path& folder) {
  const std::wstring name = to_wide((folder / ".tavrin-lock").string());
  return CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                     FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

}  // namespace

FolderLock::FolderLock(const Path& folder) {
  constexpr DWORD pause_ms = 5;
  constexpr int max_denials = 400;
  for (int denials = 0;; Sleep(pause_ms)) {
    const HANDLE file = open_lock_file(folder);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // Access is also denied for a moment while the last holder's file is being deleted.
    if (error == ERROR_SHARING_VIOLATION) continue;
    if (error == ERROR_ACCESS_DENIED && ++denials < max_denials) continue;
    handle_ = Handle::checked(file);
    return;
  }
}

std::optional<FolderLock> FolderLock::if_free(const Path& folder) {
  const HANDLE file = open_lock_file(folder);
  if (file != INVALID_HANDLE_VALUE) return FolderLock(Handle::checked(file));
  // A denial that lasts is reported by the wait.
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) return std::nullopt;
  throw last_os_error();
}

}  // namespace tavrin::platform
