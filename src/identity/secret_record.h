#pragma once

#include "base/json.h"
#include "base/secret.h"

namespace tavrin::identity {

/// A JSON object with secrets among its members, whose texts it wipes when it is released.
class SecretRecord {
 public:
  SecretRecord(std::string_view text, std::initializer_list<std::string_view> declared)
      : document_(parse_json(text, declared)) {}
  SecretRecord(const SecretRecord&) = delete;
  ~SecretRecord() {
    for (Json& member : document_) {
      if (member.is_string()) wipe(member.get_ref<std::string&>());
    }
  }

  JsonObject fields() const { return JsonObject(document_); }

  Secret secret(std::string_view key) const { return Secret(fields().required<std::string>(key)); }

  std::optional<Secret> optional_secret(std::string_view key) const {
    if (!fields().find(key)) return std::nullopt;
    return secret(key);
  }

 private:
  Json document_;
};

/// `text` as a JSON string.
inline Secret quote_secret(const Secret& text) {
  Json value(text.expose());
  Secret quoted(to_compact_json(value));
  wipe(value.get_ref<std::string&>());
  return quoted;
}

}  // namespace tavrin::identity
