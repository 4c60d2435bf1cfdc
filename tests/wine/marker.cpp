// A library that leaves a file named as itself with ".loaded" added beside it when a process loads
// it: the sign that a planted configuration or variable made a program load what it names.

#ifdef _WIN32

#include <windows.h>

#include <string>

// NOLINTNEXTLINE(readability-identifier-naming): the loader calls it by this name.
BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) {
    std::wstring name(MAX_PATH, L'\0');
    name.resize(GetModuleFileNameW(module, name.data(), static_cast<DWORD>(name.size())));
    name += L".loaded";
    CloseHandle(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
  }
  return TRUE;
}

#else

#include <fstream>
#include <string>

#include <dlfcn.h>

namespace {

[[gnu::constructor]] void mark_loaded() {
  Dl_info self{};
  if (dladdr(reinterpret_cast<void*>(&mark_loaded), &self) && self.dli_fname) {
    std::ofstream(std::string(self.dli_fname) + ".loaded");
  }
}

}  // namespace

#endif
