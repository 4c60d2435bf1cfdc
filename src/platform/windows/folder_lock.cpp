#include "platform/folder_lock.h"

#include <windows.h>

#include "platform/windows/win32.h"

namespace tavrin::platform {

FolderLock::FolderLock(const Path& folder) {
  constexpr DWORD pause_ms = 5;
  constexpr int max_denials = 400;
  const std::wstring name = to_wide((folder / ".tavrin-lock").string());
  for (int denials = 0;; Sleep(pause_ms)) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS;
    // Access is also denied for a moment while the last holder's file is being deleted.
    if (error == ERROR_SHARING_VIOLATION) continue;
    if (error == ERROR_ACCESS_DENIED && ++denials < max_denials) continue;
    handle_ = Handle::checked(file);
    return;
  }
}

}  // namespace tavrin::platform
