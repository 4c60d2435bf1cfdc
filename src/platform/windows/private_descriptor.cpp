#include "platform/windows/private_descriptor.h"

#include "base/scope.h"
#include "platform/handle.h"

// Needs <windows.h> first.
#include <sddl.h>

namespace tavrin::platform {
namespace {

std::wstring current_user_sid() {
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
  return text;
}

}  // namespace

PrivateDescriptor::PrivateDescriptor() {
  const std::wstring user = current_user_sid();
  // "P" protects the list from what the folder hands down; "FA" is full control.
  const std::wstring text = L"O:" + user + L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
  check(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr));
  attributes_ = {sizeof attributes_, descriptor_, FALSE};
}

void PrivateDescriptor::apply_to(const Path& file) const {
  // Unlike SetNamedSecurityInfoW, this adds nothing from the folder's list; the descriptor's own
  // flag protects the list from what the folder hands down later.
  constexpr SECURITY_INFORMATION parts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
  if (SetFileSecurityW(to_wide(file.string()).c_str(), parts, descriptor_)) return;
  const IoError error = last_os_error();
  throw IoError(
      error.kind(),
      fmt::format("could not make the current user its owner and sole user: {}", error.message()));
}

}  // namespace tavrin::platform
