#include "platform/system.h"

#include <bit>

#include "base/text.h"
#include "platform/handle.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {

std::optional<std::uint32_t> windows_build() {
  // GetVersionEx answers what the manifest declares; the kernel's own call does not.
  using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
  const auto get_version =
      std::bit_cast<GetVersion>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
  OSVERSIONINFOW version{.dwOSVersionInfoSize = sizeof version};
  if (!get_version || get_version(&version) != 0) return std::nullopt;
  return version.dwBuildNumber;
}

bool runs_elevated() {
  HANDLE opened = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened)) return false;
  const Handle token = Handle::checked(opened);
  // Only a token split by UAC has a limited twin, which the user's Explorer holds; an
  // administrator without UAC has one token for all.
  TOKEN_ELEVATION_TYPE type = TokenElevationTypeDefault;
  DWORD size = 0;
  return GetTokenInformation(token.get(), TokenElevationType, &type, sizeof type, &size) &&
         type == TokenElevationTypeFull;
}

std::optional<bool> runs_as_desktop_user() {
  DWORD shell = 0;
  GetWindowThreadProcessId(FindWindowW(L"Shell_TrayWnd", nullptr), &shell);
  if (shell == 0) return std::nullopt;
  try {
    const Handle process =
        Handle::checked(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, shell));
    return process_user_sid(process.get()) == process_user_sid(GetCurrentProcess());
  } catch (const IoError& error) {
    // A process and its token grant their own user every right, so only another user's refuse.
    if (error.kind() == IoErrorKind::PermissionDenied) return false;
    return std::nullopt;
  }
}

bool elevated_drives_are_shared() {
  DWORD value = 0;
  DWORD size = sizeof value;
  // The policy links the two tokens of one user only: elevated with an administrator's own
  // account, the drive is that account's.
  return RegGetValueW(HKEY_LOCAL_MACHINE,
                      L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System",
                      L"EnableLinkedConnections", RRF_RT_REG_DWORD, nullptr, &value,
                      &size) == ERROR_SUCCESS &&
         value != 0 && runs_as_desktop_user() == true;
}

std::string decode_program_output(std::string_view bytes) {
  if (bytes.empty() || is_valid_utf8(bytes)) return std::string(bytes);
  const UINT code_page = GetConsoleOutputCP() != 0 ? GetConsoleOutputCP() : GetOEMCP();
  const int size = static_cast<int>(bytes.size());
  std::wstring wide(bytes.size(), L'\0');
  const int length = MultiByteToWideChar(code_page, 0, bytes.data(), static_cast<int>(bytes.size()),
                                         wide.data(), size);
  if (length == 0) return decode_lossy(bytes);
  wide.resize(length);
  return to_utf8(wide);
}

}  // namespace tavrin::platform
