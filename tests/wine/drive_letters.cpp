// Preloaded into Linux programs, so that real OpenSSH can follow the Windows paths that tavrin.exe
// writes into its configuration: "C:\dir\file" opens that file of the Wine prefix. It also judges
// the prefix's files by what Windows programs see of them there (see `fstat`).

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string prefix_folder() {
  const char* prefix = std::getenv("WINEPREFIX");
  char* resolved = prefix ? realpath(prefix, nullptr) : nullptr;
  if (!resolved) return {};
  std::string folder = resolved + std::string("/");
  std::free(resolved);
  return folder;
}

bool in_prefix(int descriptor) {
  static const std::string folder = prefix_folder();
  std::string path(4096, '\0');
  const std::string link = "/proc/self/fd/" + std::to_string(descriptor);
  const ssize_t size = readlink(link.c_str(), path.data(), path.size());
  return !folder.empty() && size > 0 && std::string_view(path.data(), size).starts_with(folder);
}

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

// Wine keeps no access list for a file, only its mode. Setting a list turns every entry for the
// user, or for a group the user is in (Administrators among them), into the owner's bits and the
// group's alike, and the list that Windows programs read back is made of the owner's and the
// others' bits alone. So where OpenSSH for Windows sees a key that only its owner, SYSTEM and
// Administrators may read, Linux OpenSSH would see group bits and refuse it; the others' bits it
// sees as they are.
REPLACE(int, fstat, int descriptor, void* status) {
  const int result = next<int>("fstat", descriptor, status);
  if (result == 0 && in_prefix(descriptor)) static_cast<struct stat*>(status)->st_mode &= ~S_IRWXG;
  return result;
}
