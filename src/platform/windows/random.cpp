/*
 * Fills the caller's span from the system's preferred random generator, and panics on failure so
 * that no caller goes on with unfilled bytes.
 */
#include "platform/random.h"

#include <windows.h>

#include <bcrypt.h>

#include "base/panic.h"

namespace tavrin::platform {

void fill_random(std::span<char> bytes) {
  const NTSTATUS status =
      BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(bytes.data()),
                      static_cast<ULONG>(bytes.size()), BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (!BCRYPT_SUCCESS(status)) panic("the system's random generator failed");
}

}  // namespace tavrin::platform
