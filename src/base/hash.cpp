/*
 * Hashes in a single OpenSSL call and returns raw bytes, not hex; a failure there panics, so
 * callers handle no error.
 */
#include "base/hash.h"

#include <openssl/evp.h>

#include "base/panic.h"

namespace tavrin::inline base {

std::string sha256(std::string_view bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) {
    panic("SHA-256 is not available");
  }
  return {digest, digest + size};
}

}  // namespace tavrin::inline base
