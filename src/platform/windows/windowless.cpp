// tavrinw.exe, which the login item and shortcuts start. A program of the window subsystem gets no
// console, where tavrin.exe, a console program that must keep one for the command line, would get
// one before its first line runs. So this starts tavrin.exe beside it, with no console either and
// the same arguments, and ends.

#include <windows.h>

#include <string>
#include <string_view>

namespace {

/// The command line without the program's own name, which may be quoted.
std::wstring_view arguments_of(std::wstring_view line) {
  if (line.starts_with(L'"')) {
    const std::size_t close = line.find(L'"', 1);
    return close == line.npos ? std::wstring_view() : line.substr(close + 1);
  }
  const std::size_t space = line.find_first_of(L" \t");
  return space == line.npos ? std::wstring_view() : line.substr(space);
}

std::wstring sibling_program() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return path.replace(path.find_last_of(L'\\') + 1, path.npos, L"tavrin.exe");
}

/// The system's words for an error, in the user's language.
std::wstring reason_of(DWORD code) {
  std::wstring text(1024, L'\0');
  text.resize(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                             code, 0, text.data(), static_cast<DWORD>(text.size()), nullptr));
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
    text.pop_back();
  }
  return text.empty() ? L"error " + std::to_wstring(code) : text;
}

/// A missing, renamed or blocked tavrin.exe would otherwise end this without a word, since it has
/// no console to write to.
void report_failed_start(const std::wstring& program, DWORD code) {
  const std::wstring text = L"could not start " + program + L": " + reason_of(code);
  MessageBoxW(nullptr, text.c_str(), L"Vorandel Connector", MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::wstring program = sibling_program();
  std::wstring line = L'"' + program + L'"' + std::wstring(arguments_of(GetCommandLineW()));
  STARTUPINFOW startup{.cb = sizeof startup};
  PROCESS_INFORMATION created{};
  if (!CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS,
                      nullptr, nullptr, &startup, &created)) {
    const DWORD code = GetLastError();
    report_failed_start(program, code);
    return static_cast<int>(code);
  }
  CloseHandle(created.hThread);
  CloseHandle(created.hProcess);
  return 0;
}
