/*
 * Makes random strings out of what `fill_random` supplies.
 */
#include "platform/random.h"

#include "base/text.h"

namespace tavrin::platform {

std::string random_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  fill_random(bytes);
  return bytes;
}

std::string random_alphanumeric(std::size_t count) {
  std::string text;
  text.reserve(count);
  while (text.size() < count) {
    for (const char byte : random_bytes(4 * count)) {
      // Dropping other bytes, rather than mapping them, keeps the characters equally likely; a
      // round may fall short.
      if (is_ascii_alnum(byte) && text.size() < count) text += byte;
    }
  }
  return text;
}

}  // namespace tavrin::platform
