#include "base/secret.h"

#include <openssl/crypto.h>

namespace tavrin::inline base {

void wipe(std::string& text) noexcept {
  text.resize(text.capacity());
  OPENSSL_cleanse(text.data(), text.size());
  text.clear();
}

// A short string's bytes stay behind in the object that it was moved from.
Secret::Secret(std::string text) noexcept {
  text_.swap(text);
  wipe(text);
}

Secret::Secret(Secret&& other) noexcept { *this = std::move(other); }

Secret& Secret::operator=(Secret&& other) noexcept {
  if (this != &other) {
    text_.swap(other.text_);
    wipe(other.text_);
  }
  return *this;
}

bool Secret::operator==(const Secret& other) const noexcept {
  return text_.size() == other.text_.size() &&
         CRYPTO_memcmp(text_.data(), other.text_.data(), text_.size()) == 0;
}

}  // namespace tavrin::inline base
