/*
 * Fills a buffer from the kernel's random generator, repeating after partial results. Failure
 * panics, so no caller continues with unfilled bytes.
 */
#include "platform/random.h"

#include <sys/random.h>

#include "base/panic.h"
#include "platform/linux/syscall.h"

namespace tavrin::platform {

void fill_random(std::span<char> bytes) {
  while (!bytes.empty()) {
    const ssize_t size = uninterrupted([&] { return getrandom(bytes.data(), bytes.size(), 0); });
    if (size == -1) panic("the system's random generator failed");
    bytes = bytes.subspan(size);
  }
}

}  // namespace tavrin::platform
