#include "platform/thread_name.h"

#include <bit>

#include "platform/windows/win32.h"

namespace tavrin::platform {

void name_this_thread(std::string_view name) {
  // From Windows 10 1607; before it a thread stays unnamed.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const auto set_description = std::bit_cast<SetDescription>(
      GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription"));
  if (set_description) set_description(GetCurrentThread(), to_wide(name).c_str());
}

}  // namespace tavrin::platform
