#include "platform/environment.h"

#include <windows.h>

#include <cstdio>
#include <span>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <shlobj.h>

#include "base/scope.h"
#include "platform/windows/file_time.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

std::optional<Path> known_folder(REFKNOWNFOLDERID id) {
  wchar_t* text = nullptr;
  const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &text);
  const ScopeExit release([&] { CoTaskMemFree(text); });
  if (FAILED(result) || !is_valid_utf16(text)) return std::nullopt;
  return to_utf8(text);
}

}  // namespace

std::vector<std::string> start_process(int, char**) {
  // Libraries load only from the system's folder. In tavrin.exe and tavrinw.exe the call that
  // counts is the one that load_config.cpp makes before the C runtime starts, since what that start
  // loads comes before this line; this one serves the other programs built on this layer.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  for (std::FILE* stream : {stdin, stdout, stderr}) _setmode(_fileno(stream), _O_BINARY);

  int count = 0;
  wchar_t** wide = check(CommandLineToArgvW(GetCommandLineW(), &count));
  const ScopeExit release([&] { LocalFree(wide); });
  std::vector<std::string> args;
  for (const std::wstring_view arg : std::span(wide, count)) {
    args.push_back(to_utf8(arg) + (is_valid_utf16(arg) ? "" : "\xFF"));
  }
  return args;
}

std::optional<std::string> get_env(const std::string& name) {
  const std::wstring wide_name = to_wide(name);
  if (GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0) == 0) return std::nullopt;
  const std::wstring value = fetch_text([&](wchar_t* buffer, DWORD size) {
    return GetEnvironmentVariableW(wide_name.c_str(), buffer, size);
  });
  if (!is_valid_utf16(value)) return std::nullopt;
  return to_utf8(value);
}

std::optional<Path> profile_dir() { return known_folder(FOLDERID_Profile); }

std::optional<Path> local_data_dir() { return known_folder(FOLDERID_LocalAppData); }

Path temp_dir() {
  return fetch_path([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
}

Path current_dir() {
  return fetch_path([](wchar_t* buffer, DWORD size) { return GetCurrentDirectoryW(size, buffer); });
}

Path executable_path() {
  return fetch_path(
      [](wchar_t* buffer, DWORD size) { return GetModuleFileNameW(nullptr, buffer, size); });
}

std::uint32_t process_id() { return GetCurrentProcessId(); }

std::chrono::minutes utc_offset_at(std::chrono::sys_seconds time) {
  const FILETIME utc = to_file_time(time);
  SYSTEMTIME utc_fields{};
  SYSTEMTIME local_fields{};
  FILETIME local{};
  if (!FileTimeToSystemTime(&utc, &utc_fields) ||
      !SystemTimeToTzSpecificLocalTime(nullptr, &utc_fields, &local_fields) ||
      !SystemTimeToFileTime(&local_fields, &local)) {
    return {};
  }
  return std::chrono::round<std::chrono::minutes>(from_file_time(local) - from_file_time(utc));
}

}  // namespace tavrin::platform
