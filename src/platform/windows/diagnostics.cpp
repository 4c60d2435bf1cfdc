#include "platform/diagnostics.h"

#include <array>
#include <span>

#include "platform/environment.h"
#include "platform/windows/win32.h"

namespace tavrin::platform {

std::string stack_trace() {
  std::array<void*, 62> frames{};
  const WORD count = CaptureStackBackTrace(0, frames.size(), frames.data(), nullptr);
  std::vector<std::string> lines;
  for (void* frame : std::span(frames).first(count)) {
    void* module = nullptr;
    RtlPcToFileHeader(frame, &module);
    std::array<wchar_t, MAX_PATH> name{};
    GetModuleFileNameW(static_cast<HMODULE>(module), name.data(), name.size());
    lines.push_back(fmt::format("{}+{:#x}", Path(to_utf8(name.data())).filename(),
                                static_cast<char*>(frame) - static_cast<char*>(module)));
  }
  return fmt::format("{}", fmt::join(lines, "\n"));
}

bool prepare_styled_errors() {
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  return GetConsoleMode(errors, &mode) &&
         SetConsoleMode(errors, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

Path system_tar() {
  return get_path_env("SystemRoot").value_or(R"(C:\Windows)") / "System32" / "tar.exe";
}

}  // namespace tavrin::platform
