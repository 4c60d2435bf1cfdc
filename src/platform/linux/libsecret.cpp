/*
 * Loads libsecret at run time and fills a table with the functions that the store calls. Any
 * missing library or symbol becomes a CredentialError.
 */
#include "platform/linux/libsecret.h"

#include <dlfcn.h>

#include "platform/credential_store.h"

namespace tavrin::platform {
namespace {

[[noreturn]] void cannot_load() {
  // dlerror describes the latest failure and then forgets it, so it must be read before any other
  // dl call.
  throw CredentialError(CredentialErrorKind::NoBackend,
                        fmt::format("libsecret cannot be loaded: {}", dlerror()));
}

Libsecret open_libsecret() {
  void* const library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!library) cannot_load();
  // GLib's functions are found among libsecret's own dependencies.
  const auto find = [&]<typename Function>(const char* name) {
    void* const found = dlsym(library, name);
    if (!found) cannot_load();
    return reinterpret_cast<Function>(found);
  };
  Libsecret lib{};
// The member's name gives both its type and the symbol to look up.
#define TAVRIN_FIND(name) lib.name = find.operator()<decltype(&::name)>(#name);
  TAVRIN_LIBSECRET_FUNCTIONS(TAVRIN_FIND)
#undef TAVRIN_FIND
  return lib;
}

}  // namespace

const Libsecret& libsecret() {
  // Concurrent first callers wait for one initialization; if it throws, the next call tries again.
  static const Libsecret lib = open_libsecret();
  return lib;
}

}  // namespace tavrin::platform
