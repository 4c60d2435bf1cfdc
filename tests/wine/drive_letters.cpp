// Preloaded into Linux programs, so that real OpenSSH can follow the Windows paths that tavrin.exe
// writes into its configuration: "C:\dir\file" opens that file of the Wine prefix.

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include <dlfcn.h>

namespace {

class Mapped {
 public:
  explicit Mapped(const char* path) : original_(path) {
    const std::string_view text = path ? path : "";
    const char* prefix = std::getenv("WINEPREFIX");
    if (!prefix || text.size() < 3 || text[1] != ':' || (text[2] != '\\' && text[2] != '/')) return;
    mapped_ = text.substr(1);
    std::ranges::replace(mapped_, '\\', '/');
    mapped_ = prefix + ("/dosdevices/" + (static_cast<char>(std::tolower(text[0])) + mapped_));
  }

  const char* get() const { return mapped_.empty() ? original_ : mapped_.c_str(); }

 private:
  const char* original_;
  std::string mapped_;
};

template <typename Result, typename... Args>
Result next(const char* name, Args... args) {
  return reinterpret_cast<Result (*)(Args...)>(dlsym(RTLD_NEXT, name))(args...);
}

}  // namespace

// Under names of their own, since the C library declares these with other types.
#define REPLACE(Result, name, ...)               \
  Result replace_##name(__VA_ARGS__) asm(#name); \
  Result replace_##name(__VA_ARGS__)

REPLACE(int, open, const char* path, int flags, int mode) {
  return next<int>("open", Mapped(path).get(), flags, mode);
}
REPLACE(void*, fopen, const char* path, const char* mode) {
  return next<void*>("fopen", Mapped(path).get(), mode);
}
REPLACE(int, stat, const char* path, void* status) {
  return next<int>("stat", Mapped(path).get(), status);
}
REPLACE(int, access, const char* path, int mode) {
  return next<int>("access", Mapped(path).get(), mode);
}
REPLACE(int, unlink, const char* path) { return next<int>("unlink", Mapped(path).get()); }
