#include "platform/login_item.h"

#include <windows.h>

#include <algorithm>

#include "platform/files.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {
namespace {

constexpr auto run_key = LR"(Software\Microsoft\Windows\CurrentVersion\Run)";
constexpr auto approval_key =
    LR"(Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run)";
constexpr auto value_name = L"VorandelConnector";

/// The data of our value under `key`, if it has one of the `types`.
template <typename Text>
std::optional<Text> read_value(const wchar_t* key, DWORD types) {
  constexpr DWORD unit = sizeof(typename Text::value_type);
  Text data;
  DWORD size = 0;
  LSTATUS status = ERROR_MORE_DATA;
  while (status == ERROR_MORE_DATA) {
    data.resize(size / unit + 1);
    size = static_cast<DWORD>(data.size() * unit);
    status = RegGetValueW(HKEY_CURRENT_USER, key, value_name, types | RRF_NOEXPAND, nullptr,
                          data.data(), &size);
  }
  if (status != ERROR_SUCCESS) return std::nullopt;
  return data.substr(0, size / unit);
}

LSTATUS delete_value(const wchar_t* key) {
  return RegDeleteKeyValueW(HKEY_CURRENT_USER, key, value_name);
}

}  // namespace

Path login_program(const Path& executable) {
  const Path twin = executable.parent_path() / "tavrinw.exe";
  return file_exists(twin) ? twin : executable;
}

std::optional<std::string> read_login_item() {
  auto text =
      read_value<std::wstring>(run_key, RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_RT_REG_MULTI_SZ);
  if (!text) return std::nullopt;
  text->erase(text->find_last_not_of(L'\0') + 1);
  std::ranges::replace(*text, L'\0', L'\n');
  return to_utf8(*text);
}

bool login_item_approved() {
  const auto data = read_value<std::string>(approval_key, RRF_RT_ANY);
  return !data || data->empty() || (data->front() & 1) == 0;
}

void write_login_item(const Path& executable, std::string_view arguments) {
  const std::wstring command = to_wide(fmt::format("\"{}\" {}", executable, arguments));
  const auto size = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
  const LSTATUS status =
      RegSetKeyValueW(HKEY_CURRENT_USER, run_key, value_name, REG_SZ, command.c_str(), size);
  if (status != ERROR_SUCCESS) throw os_error(status);
  delete_value(approval_key);
}

bool remove_login_item() {
  delete_value(approval_key);
  const LSTATUS status = delete_value(run_key);
  if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) throw os_error(status);
  return status == ERROR_SUCCESS;
}

}  // namespace tavrin::platform
