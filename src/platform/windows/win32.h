#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "base/path.h"
#include "platform/os_error.h"

namespace tavrin::platform {

/// Throws the call's error if it returned zero.
auto check(auto result) {
  if (!result) throw last_os_error();
  return result;
}

/// Invalid UTF-8 becomes U+FFFD.
std::wstring to_wide(std::string_view text);

/// An unpaired surrogate becomes U+FFFD.
std::string to_utf8(std::wstring_view text);

bool is_valid_utf16(std::wstring_view text);

/// For calls that fill a buffer and return the length, or a larger number if it is too small.
std::wstring fetch_text(auto call) {
  std::wstring text(MAX_PATH, L'\0');
  while (true) {
    SetLastError(ERROR_SUCCESS);
    const DWORD size = call(text.data(), static_cast<DWORD>(text.size()));
    if (size == 0 && GetLastError() != ERROR_SUCCESS) throw last_os_error();
    if (size < text.size()) return text.erase(size);
    text.resize(2 * size);
  }
}

Path fetch_path(auto call) { return to_utf8(fetch_text(call)); }

void write_all(HANDLE file, std::string_view bytes);

/// The user that a process runs as, as a SID's text. Throws an `IoError`.
std::wstring process_user_sid(HANDLE process);

}  // namespace tavrin::platform
