#include "openssh/public_key.h"

#include <algorithm>
#include <array>
#include <span>
#include <vector>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/error.h"
#include "base/hash.h"
#include "base/text.h"
#include "openssh/wire.h"

namespace tavrin::openssh {
namespace {

struct KeyLayout {
  std::string_view type;
  int fields;
};

constexpr std::array key_layouts{
    KeyLayout{ed25519_key_type, 1},
    KeyLayout{"ssh-rsa", 2},
    KeyLayout{"ssh-dss", 4},
    KeyLayout{"ecdsa-sha2-nistp256", 2},
    KeyLayout{"ecdsa-sha2-nistp384", 2},
    KeyLayout{"ecdsa-sha2-nistp521", 2},
    KeyLayout{"sk-ssh-ed25519@openssh.com", 2},
    KeyLayout{"sk-ecdsa-sha2-nistp256@openssh.com", 3},
};

constexpr std::size_t ed25519_key_bytes = 32;

std::vector<std::string_view> words_of_first_line(std::string_view text) {
  constexpr std::string_view blanks = " \t\f\r";
  std::string_view rest = text.substr(0, text.find('\n'));
  std::vector<std::string_view> words;
  while (!rest.empty()) {
    const std::string_view word = rest.substr(0, rest.find_first_of(blanks));
    if (!word.empty()) words.push_back(word);
    rest.remove_prefix(std::min(word.size() + 1, rest.size()));
  }
  return words;
}

}  // namespace

std::string PublicKey::to_openssh() const { return type + ' ' + encode_base64(blob); }

std::string PublicKey::fingerprint() const {
  return "SHA256:" + encode_base64(sha256(blob), Padding::Without);
}

PublicKey public_key_from_blob(std::string_view blob) {
  WireReader reader(blob);
  std::string type = reader.text();
  skip_key_material(reader, type);
  reader.expect_end();
  return {.type = std::move(type), .blob = std::string(blob)};
}

PublicKey parse_public_key(std::string_view text) {
  return public_key_from_blob(blob_of_line(text));
}

std::optional<std::string> ed25519_pubkey_comment(std::string_view file_text) {
  const auto words = words_of_first_line(file_text);
  if (words.size() < 3 || words[0] != ed25519_key_type) return std::nullopt;
  return fmt::to_string(fmt::join(std::span(words).subspan(2), " "));
}

std::string blob_of_line(std::string_view text) {
  const std::string_view line = trim(text);
  const auto words = words_of_first_line(line);
  if (words.size() < 2 || line.contains('\n')) throw Error("expected one line: <type> <base64>");
  auto blob = decode_base64(words[1]);
  if (!blob) throw Error("invalid base64");
  if (WireReader(*blob).string() != words[0]) throw Error("the data is not of the named type");
  return std::move(*blob);
}

void skip_key_material(WireReader& reader, std::string_view type) {
  const auto* const layout = std::ranges::find(key_layouts, type, &KeyLayout::type);
  if (layout == key_layouts.end()) {
    throw Error(fmt::format("unknown key type {}", debug_quote(first_bytes(type, 64))));
  }
  for (int field = 0; field < layout->fields; ++field) {
    const std::size_t size = reader.string().size();
    if (type == ed25519_key_type && size != ed25519_key_bytes) throw Error("wrong key length");
  }
}

}  // namespace tavrin::openssh
