#include "platform/private_file.h"

#include "base/scope.h"
#include "platform/process.h"
#include "platform/windows/win32.h"

// Needs <windows.h> first.
#include <sddl.h>

namespace tavrin::platform {
namespace {

// By SID, because their names are translated.
constexpr const char* everyone = "*S-1-1-0";
constexpr const char* authenticated_users = "*S-1-5-11";
constexpr const char* users = "*S-1-5-32-545";

std::string current_user_sid() {
  HANDLE opened = nullptr;
  check(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &opened));
  const Handle token = Handle::checked(opened);
  struct {
    TOKEN_USER user;
    BYTE sid[SECURITY_MAX_SID_SIZE];
  } answer{};
  DWORD size = 0;
  check(GetTokenInformation(token.get(), TokenUser, &answer, sizeof answer, &size));
  wchar_t* text = nullptr;
  check(ConvertSidToStringSidW(answer.user.User.Sid, &text));
  const Owned<wchar_t, LocalFree> owned(text);
  return to_utf8(text);
}

}  // namespace

void restrict_to_owner(const Path& file) {
  const std::string grant = fmt::format("*{}:F", current_user_sid());
  const ExitStatus status = Process({.program = "icacls",
                                     .args = {file.string(), "/inheritance:r", "/grant:r", grant,
                                              "/remove:g", everyone, authenticated_users, users}})
                                .wait();
  if (!status.success()) {
    throw IoError(IoErrorKind::Other, fmt::format("icacls failed ({})", status.describe()));
  }
}

}  // namespace tavrin::platform
