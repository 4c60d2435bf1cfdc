#include "platform/credential_store.h"

#include "base/scope.h"
#include "base/text.h"
#include "platform/windows/win32.h"

// Needs <windows.h> first.
#include <wincred.h>

namespace tavrin::platform {
namespace {

using enum CredentialErrorKind;

constexpr std::size_t max_value_bytes = 2560;
constexpr std::size_t max_label_bytes = 255;

std::wstring target_of(CredentialName name) {
  return to_wide(fmt::format("{}.{}", name.account, name.service));
}

CredentialError failure(DWORD code) {
  const auto kind = code == ERROR_NO_SUCH_LOGON_SESSION ? NoBackend
                    : code == ERROR_ACCESS_DENIED       ? Locked
                                                        : Io;
  return {kind, os_error(static_cast<int>(code)).message()};
}

bool was_found(BOOL succeeded) {
  if (succeeded) return true;
  const DWORD code = GetLastError();
  if (code != ERROR_NOT_FOUND) throw failure(code);
  return false;
}

}  // namespace

std::optional<Secret> read_credential(CredentialName name) {
  const std::wstring target = target_of(name);
  CREDENTIALW* found = nullptr;
  if (!was_found(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &found))) return std::nullopt;
  const ScopeExit release([&] {
    SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
    CredFree(found);
  });
  return Secret({found->CredentialBlob, found->CredentialBlob + found->CredentialBlobSize});
}

void write_credential(CredentialName name, const std::string& label, const Secret& value) {
  const std::string_view bytes = value.expose();
  if (bytes.size() > max_value_bytes) {
    throw CredentialError(
        Io, fmt::format("the credential takes {} bytes; Windows stores at most {}", bytes.size(),
                        max_value_bytes));
  }
  std::wstring target = target_of(name);
  std::wstring comment = to_wide(first_bytes(label, max_label_bytes));
  std::wstring user = to_wide(name.account);
  CREDENTIALW credential{
      .Type = CRED_TYPE_GENERIC,
      .TargetName = target.data(),
      .Comment = comment.data(),
      .CredentialBlobSize = static_cast<DWORD>(bytes.size()),
      .CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
      .Persist = CRED_PERSIST_LOCAL_MACHINE,
      .UserName = user.data(),
  };
  if (!CredWriteW(&credential, 0)) throw failure(GetLastError());
}

void delete_credential(CredentialName name) {
  const std::wstring target = target_of(name);
  was_found(CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0));
}

}  // namespace tavrin::platform
