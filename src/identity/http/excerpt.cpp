/*
 * Cleans a peer's text before cutting it, so the limit counts the bytes as they will be shown.
 */
#include "identity/http/excerpt.h"

#include "base/text.h"

namespace tavrin::identity {

std::string sanitize_excerpt(std::string_view bytes, std::size_t limit) {
  std::string safe;
  for (const char c : decode_lossy(bytes)) {
    const char shown = is_ascii_control(c) && c != '\t' && c != '\n' ? '?' : c;
    if (shown != '?' || !safe.ends_with('?')) safe += shown;
  }
  // The "…" comes on top of the limit.
  return safe.size() > limit ? std::string(first_bytes(safe, limit)) + "…" : safe;
}

std::string sanitize_bytes_excerpt(std::string_view bytes, std::size_t limit) {
  return sanitize_excerpt(flatten_to_one_line(bytes), limit);
}

}  // namespace tavrin::identity
