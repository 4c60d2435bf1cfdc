#include "platform/file_dialog.h"

#include "platform/windows/win32.h"

// After windows.h, which it needs.
#include <commdlg.h>

namespace tavrin::platform {

std::optional<Path> choose_file(const std::optional<Path>& start_folder) {
  constexpr DWORD longest_path = 32768;
  const std::wstring folder = to_wide(start_folder.value_or(Path()).string());
  std::wstring chosen(longest_path, L'\0');
  OPENFILENAMEW dialog{
      .lStructSize = sizeof(OPENFILENAMEW),
      .hwndOwner = GetActiveWindow(),
      .lpstrFile = chosen.data(),
      .nMaxFile = longest_path,
      .lpstrInitialDir = start_folder ? folder.c_str() : nullptr,
      .Flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_DONTADDTORECENT};
  if (GetOpenFileNameW(&dialog)) return to_utf8(chosen.substr(0, chosen.find(L'\0')));
  const DWORD failure = CommDlgExtendedError();
  if (failure != 0) throw Error(fmt::format("the file dialog failed with code {:#x}", failure));
  return std::nullopt;
}

}  // namespace tavrin::platform
