/*
 * Finds a key pair from its public half, by dropping `.pub` and checking what lies there.
 */
#include "config/key_pairs.h"

#include "platform/files.h"

namespace tavrin::config {

std::optional<Path> key_pair_from_entry(const Path& entry) {
  if (entry.extension() != ".pub") return std::nullopt;
  Path private_key = entry.with_extension("");
  try {
    // A file whose status cannot be read counts as no pair.
    const auto status = platform::file_status(private_key);
    if (status && status->type == platform::FileType::Regular) return private_key;
  } catch (const IoError&) {
  }
  return std::nullopt;
}

}  // namespace tavrin::config
