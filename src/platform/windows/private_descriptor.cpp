/*
 * Turns one SDDL text into a security descriptor, which new files take through the creation
 * attributes and existing files through `set`. Both apply methods pass that same descriptor and
 * differ only in the parts they name. The owner check needs no instance and compares SIDs in their
 * string form.
 */
#include "platform/windows/private_descriptor.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/scope.h"
#include "platform/handle.h"

// Needs <windows.h> first.
#include <sddl.h>

namespace tavrin::platform {
namespace {

constexpr const wchar_t* local_system = L"S-1-5-18";
constexpr const wchar_t* administrators = L"S-1-5-32-544";
// The service account that owns the system's own files.
constexpr const wchar_t* trusted_installer =
    L"S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

std::wstring current_user_sid() { return process_user_sid(GetCurrentProcess()); }

std::wstring owner_sid(const Path& file) {
  const std::wstring name = to_wide(file.string());
  DWORD size = 0;
  // Without a buffer this call only reports the size needed; if the file cannot be read, `size`
  // stays 0 and the next check fails.
  GetFileSecurityW(name.c_str(), OWNER_SECURITY_INFORMATION, nullptr, 0, &size);
  std::vector<std::byte> descriptor(check(size));
  check(GetFileSecurityW(name.c_str(), OWNER_SECURITY_INFORMATION, descriptor.data(), size, &size));
  PSID owner = nullptr;
  BOOL defaulted = FALSE;
  // `owner` will point into `descriptor`, which must therefore live until the SID is converted.
  check(GetSecurityDescriptorOwner(descriptor.data(), &owner, &defaulted));
  // A descriptor that has no owner gives success and a null pointer.
  check(owner != nullptr);
  wchar_t* text = nullptr;
  check(ConvertSidToStringSidW(owner, &text));
  // The returned string is built from `text` before this frees it.
  const Owned<wchar_t, LocalFree> owned(text);
  return text;
}

void set(const Path& file, SECURITY_INFORMATION parts, PSECURITY_DESCRIPTOR descriptor,
         std::string_view outcome) {
  // Unlike SetNamedSecurityInfoW, this adds nothing from the folder's list; the descriptor's own
  // flag protects the list from what the folder hands down later.
  if (SetFileSecurityW(to_wide(file.string()).c_str(), parts, descriptor)) return;
  const IoError error = last_os_error();
  throw IoError(error.kind(), fmt::format("could not make {}: {}", outcome, error.message()));
}

}  // namespace

PrivateDescriptor::PrivateDescriptor() {
  const std::wstring user = current_user_sid();
  // "P" protects the list from what the folder hands down; "FA" is full control.
  const std::wstring text = L"O:" + user + L"D:P(A;;FA;;;" + user + L")(A;;FA;;;SY)(A;;FA;;;BA)";
  check(ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                             &descriptor_, nullptr));
  // Refers to the descriptor without copying it, so the attributes are valid only while this
  // object lives.
  attributes_ = {sizeof attributes_, descriptor_, FALSE};
}

void PrivateDescriptor::apply_to(const Path& file) const {
  set(file, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, descriptor_,
      "the current user its owner and sole user");
}

void PrivateDescriptor::apply_access_list_to(const Path& file) const {
  set(file, DACL_SECURITY_INFORMATION, descriptor_, "the current user its sole user");
}

bool PrivateDescriptor::has_accepted_owner(const Path& file) {
  const std::wstring owner = owner_sid(file);
  // Membership does not count: a file owned by another administrator's personal account matches
  // none of these.
  const std::array<std::wstring, 4> accepted{current_user_sid(), local_system, administrators,
                                             trusted_installer};
  return std::ranges::find(accepted, owner) != accepted.end();
}

}  // namespace tavrin::platform
