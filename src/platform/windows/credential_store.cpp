#include "platform/credential_store.h"

#include "base/encoding.h"
#include "base/scope.h"
#include "base/text.h"
#include "platform/credential_parts.h"
#include "platform/random.h"
#include "platform/windows/win32.h"

// Needs <windows.h> first.
#include <wincred.h>

namespace tavrin::platform {
namespace {

using enum CredentialErrorKind;

// Windows refuses a larger blob, though Wine takes it; so a value is split here on both.
constexpr std::size_t max_value_bytes = 2560;
constexpr std::size_t max_label_bytes = 255;

std::string target_of(CredentialName name) {
  return fmt::format("{}.{}", name.account, name.service);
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

std::optional<Secret> read_one(const std::string& target) {
  const std::wstring wide = to_wide(target);
  CREDENTIALW* found = nullptr;
  if (!was_found(CredReadW(wide.c_str(), CRED_TYPE_GENERIC, 0, &found))) return std::nullopt;
  const ScopeExit release([&] {
    SecureZeroMemory(found->CredentialBlob, found->CredentialBlobSize);
    CredFree(found);
  });
  return Secret({found->CredentialBlob, found->CredentialBlob + found->CredentialBlobSize});
}

void write_one(const std::string& target, CredentialName name, const std::string& label,
               const Secret& value) {
  const std::string_view bytes = value.expose();
  std::wstring wide = to_wide(target);
  std::wstring comment = to_wide(first_bytes(label, max_label_bytes));
  std::wstring user = to_wide(name.account);
  CREDENTIALW credential{
      .Type = CRED_TYPE_GENERIC,
      .TargetName = wide.data(),
      .Comment = comment.data(),
      .CredentialBlobSize = static_cast<DWORD>(bytes.size()),
      .CredentialBlob = reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
      .Persist = CRED_PERSIST_LOCAL_MACHINE,
      .UserName = user.data(),
  };
  if (!CredWriteW(&credential, 0)) throw failure(GetLastError());
}

bool delete_one(const std::string& target) {
  const std::wstring wide = to_wide(target);
  return was_found(CredDeleteW(wide.c_str(), CRED_TYPE_GENERIC, 0));
}

/// Leaves out none that it can delete, and fails with the first failure.
void delete_parts(const std::string& target, const PartsHead& head, std::size_t count) {
  std::exception_ptr first_failure;
  for (std::size_t index = 1; index <= count; ++index) {
    try {
      delete_one(credential_part_name(target, head.generation, index));
    } catch (const CredentialError&) {
      if (!first_failure) first_failure = std::current_exception();
    }
  }
  if (first_failure) std::rethrow_exception(first_failure);
}

/// None for a whole value, and for a head too damaged to name its parts.
std::optional<PartsHead> head_at(const std::string& target) {
  const auto first = read_one(target);
  if (!first) return std::nullopt;
  try {
    return parse_parts_head(first->expose());
  } catch (const CredentialError&) {
    return std::nullopt;
  }
}

/// None when the head was replaced while its parts were read: by another, by a whole value, or by
/// nothing at all.
std::optional<Secret> read_parts(const std::string& target, const PartsHead& head) {
  std::vector<Secret> parts;
  for (std::size_t index = 1; index <= head.count; ++index) {
    auto part = read_one(credential_part_name(target, head.generation, index));
    if (!part) break;
    parts.push_back(std::move(*part));
  }
  if (parts.size() < head.count) {
    const auto now = head_at(target);
    if (!now || now->generation != head.generation) return std::nullopt;
  }
  return join_credential(head, parts);
}

/// The names of the parts that lie in the store under `target`, of any generation.
std::vector<std::string> stored_parts(const std::string& target) {
  const std::wstring filter = to_wide(target + "/*");
  DWORD count = 0;
  CREDENTIALW** found = nullptr;
  if (!was_found(CredEnumerateW(filter.c_str(), 0, &count, &found))) return {};
  const ScopeExit release([&] { CredFree(found); });
  std::vector<std::string> names;
  for (DWORD index = 0; index < count; ++index) {
    if (found[index]->Type == CRED_TYPE_GENERIC) names.push_back(to_utf8(found[index]->TargetName));
  }
  return names;
}

/// Parts that no head names, such as those of a writer that ended before it wrote its head.
/// Writers of one credential take turns, so no other writer's parts are about to be named.
void delete_unnamed_parts(const std::string& target, const std::optional<PartsHead>& head) {
  const std::string named = head ? credential_parts_prefix(target, head->generation) : "";
  for (const std::string& name : stored_parts(target)) {
    if (named.empty() || !name.starts_with(named)) delete_one(name);
  }
}

}  // namespace

std::size_t credential_capacity() { return max_credential_parts * max_value_bytes; }

std::optional<Secret> read_credential(CredentialName name, const std::stop_token& /*stop*/) {
  const std::string target = target_of(name);
  // A writer that replaces the value between two reads deletes the parts of the first.
  for (int attempt = 1;; ++attempt) {
    auto first = read_one(target);
    if (!first) return std::nullopt;
    const auto head = parse_parts_head(first->expose());
    if (!head) return first;
    if (auto value = read_parts(target, *head); value || attempt == 3) {
      if (!value) throw CredentialError(Io, "the stored credential kept changing while read");
      return value;
    }
  }
}

void write_credential(CredentialName name, const std::string& label, const Secret& value,
                      const std::stop_token& /*stop*/) {
  const std::string target = target_of(name);
  SplitValue split = split_credential(value.expose(), max_value_bytes, encode_hex(random_bytes(4)));
  for (std::size_t index = 1; index <= split.parts.size(); ++index) {
    try {
      write_one(credential_part_name(target, split.head->generation, index), name, label,
                split.parts[index - 1]);
    } catch (const CredentialError&) {
      try {
        delete_parts(target, *split.head, index - 1);
      } catch (const CredentialError&) {
        // What is left is named by no head, and the value in place stays as it was.
      }
      throw;
    }
  }
  write_one(target, name, label, split.first);
  try {
    delete_unnamed_parts(target, split.head);
  } catch (const CredentialError&) {
    // The new value is in place; what is left is named by no head, and the next write removes it.
  }
}

void delete_credential(CredentialName name, const std::stop_token& /*stop*/) {
  const std::string target = target_of(name);
  const auto head = head_at(target);
  delete_one(target);
  if (head) delete_parts(target, *head, head->count);
}

}  // namespace tavrin::platform
