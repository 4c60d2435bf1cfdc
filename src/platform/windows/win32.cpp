/*
 * Turns the error codes of Windows calls into `IoError`s, converts text between UTF-8 and UTF-16,
 * and wraps a few calls on handles. A failed call leaves its code in the thread's last error,
 * which `last_os_error` reads and `check` throws. So no other system call may come between a call
 * and its check.
 */
#include "platform/windows/win32.h"

#include <algorithm>
#include <array>

#include "base/scope.h"
#include "base/text.h"
#include "platform/handle.h"

// Needs <windows.h> first.
#include <sddl.h>

namespace tavrin::platform {
namespace {

IoErrorKind kind_of(int code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return IoErrorKind::NotFound;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return IoErrorKind::AlreadyExists;
    case ERROR_ACCESS_DENIED:
    case WSAEACCES: return IoErrorKind::PermissionDenied;
    case WSAEADDRINUSE: return IoErrorKind::AddressInUse;
    case ERROR_CONNECTION_REFUSED:
    case WSAECONNREFUSED: return IoErrorKind::ConnectionRefused;
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:  // From accepting a client that has reset while queued.
    case WSAECONNABORTED:
    case WSAECONNRESET: return IoErrorKind::ConnectionReset;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA: return IoErrorKind::BrokenPipe;
    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_NONPAGED_SYSTEM_RESOURCES:
    case ERROR_COMMITMENT_LIMIT:
    case WSAEMFILE:
    case WSAENOBUFS: return IoErrorKind::OutOfResources;
    default: return IoErrorKind::Other;
  }
}

// Without a buffer the call only counts bytes: "é" gives 2. Zero means empty or refused text.
int utf8_size(std::wstring_view text, DWORD flags) {
  return WideCharToMultiByte(CP_UTF8, flags, text.data(), static_cast<int>(text.size()), nullptr, 0,
                             nullptr, nullptr);
}

}  // namespace

IoError os_error(int code) {
  std::array<wchar_t, 1024> buffer;
  const DWORD size = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                    nullptr, code, 0, buffer.data(), buffer.size(), nullptr);
  // System messages usually end in a line break, which must go before the code is appended.
  const std::string text = size > 0 ? to_utf8({buffer.data(), size}) : "Unknown error";
  return {kind_of(code), fmt::format("{} (os error {})", trim(text), code)};
}

IoError last_os_error() { return os_error(static_cast<int>(GetLastError())); }

Handle::~Handle() {
  if (*this) CloseHandle(native_);
}

Handle Handle::checked(NativeHandle native) {
  // Some calls report failure as null, others as INVALID_HANDLE_VALUE.
  check(native != nullptr && native != INVALID_HANDLE_VALUE);
  return Handle(native);
}

std::wstring to_wide(std::string_view text) {
  const int size = static_cast<int>(text.size());
  // UTF-16 never needs more units than UTF-8 has bytes: "é" is two bytes and one unit. The surplus
  // is erased.
  std::wstring wide(text.size(), L'\0');
  return wide.erase(MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                        wide.data(), size));
}

std::string to_utf8(std::wstring_view text) {
  std::string utf8(utf8_size(text, 0), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(),
                      static_cast<int>(utf8.size()), nullptr, nullptr);
  return utf8;
}

bool is_valid_utf16(std::wstring_view text) {
  // Empty text also counts as zero bytes, so it is accepted before zero can mean an unpaired
  // surrogate.
  return text.empty() || utf8_size(text, WC_ERR_INVALID_CHARS) != 0;
}

void write_all(HANDLE file, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so 2.5 GiB goes out as 1, 1 and 0.5 GiB if no write falls
    // short.
    const auto size = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
    check(WriteFile(file, bytes.data(), size, &written, nullptr));
    bytes.remove_prefix(written);
  }
}

std::wstring process_user_sid(HANDLE process) {
  HANDLE opened = nullptr;
  check(OpenProcessToken(process, TOKEN_QUERY, &opened));
  const Handle token = Handle::checked(opened);
  // TOKEN_USER only points to its SID, which the call stores in the same buffer, so the longest
  // one must fit behind it.
  struct {
    TOKEN_USER user;
    BYTE sid[SECURITY_MAX_SID_SIZE];
  } answer{};
  DWORD size = 0;
  check(GetTokenInformation(token.get(), TokenUser, &answer, sizeof answer, &size));
  wchar_t* text = nullptr;
  check(ConvertSidToStringSidW(answer.user.User.Sid, &text));
  // Windows allocates the text with LocalAlloc. The returned string copies it before `owned` frees
  // it.
  const Owned<wchar_t, LocalFree> owned(text);
  return text;
}

}  // namespace tavrin::platform
