#include "openssh/private_key.h"

#include <memory>

#include <openssl/evp.h>

#include "base/encoding.h"
#include "base/error.h"
#include "base/text.h"
#include "openssh/public_key.h"
#include "openssh/wire.h"
#include "platform/random.h"

namespace tavrin::openssh {
namespace {

using namespace std::literals;

constexpr auto first_line = "-----BEGIN OPENSSH PRIVATE KEY-----"sv;
constexpr auto last_line = "-----END OPENSSH PRIVATE KEY-----"sv;
constexpr auto magic = "openssh-key-v1\0"sv;
constexpr auto no_cipher = "none"sv;
constexpr std::size_t key_size = 32;
constexpr std::size_t block_size = 8;
constexpr std::size_t line_length = 70;

/// Has room for `size` bytes, so that growing leaves no copy of a secret behind.
std::string with_room(std::size_t size) {
  std::string text;
  text.reserve(size);
  return text;
}

std::string public_point(const Secret& seed) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(seed.expose().data());
  const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes, key_size), EVP_PKEY_free);
  std::string point(key_size, '\0');
  std::size_t size = key_size;
  auto* target = reinterpret_cast<unsigned char*>(point.data());
  if (!key || EVP_PKEY_get_raw_public_key(key.get(), target, &size) != 1) {
    throw Error("could not generate an ed25519 key");
  }
  return point;
}

Secret private_section(std::string_view blob, const Secret& seed, std::string_view point,
                       std::string_view comment) {
  std::string section = with_room(blob.size() + comment.size() + 4 * key_size);
  const std::string check = platform::random_bytes(sizeof(std::uint32_t));
  section.append(check).append(check).append(blob);
  append_big_endian(section, std::uint32_t{2 * key_size});
  section.append(seed.expose()).append(point);
  append_wire_string(section, comment);
  for (char padding = 1; section.size() % block_size != 0; ++padding) section += padding;
  return Secret(std::move(section));
}

Secret container_of(std::string_view blob, const Secret& section) {
  std::string bytes = with_room(2 * section.expose().size());
  bytes += magic;
  for (const auto field : {no_cipher, no_cipher, ""sv}) append_wire_string(bytes, field);
  append_big_endian(bytes, std::uint32_t{1});
  append_wire_string(bytes, blob);
  append_wire_string(bytes, section.expose());
  return Secret(std::move(bytes));
}

Secret armour(const Secret& bytes) {
  const Secret encoded(encode_base64(bytes.expose()));
  std::string text = with_room(2 * encoded.expose().size());
  text.append(first_line) += '\n';
  for (std::size_t at = 0; at < encoded.expose().size(); at += line_length) {
    text.append(encoded.expose().substr(at, line_length)) += '\n';
  }
  text.append(last_line) += '\n';
  return Secret(std::move(text));
}

Secret strip_armour(const Secret& text) {
  const auto lines = split_lines(trim(text.expose()));
  if (lines.size() < 2 || lines.front() != first_line || lines.back() != last_line) {
    throw Error("not an OpenSSH private key");
  }
  std::string joined = with_room(text.expose().size());
  for (std::size_t i = 1; i + 1 < lines.size(); ++i) joined += lines[i];
  Secret bytes(decode_base64(Secret(std::move(joined)).expose()).value_or(""));
  if (!bytes.expose().starts_with(magic)) throw Error("not an OpenSSH private key");
  return bytes;
}

}  // namespace

Secret generate_ed25519_private_key(std::string_view comment) {
  const Secret seed(platform::random_bytes(key_size));
  const std::string point = public_point(seed);
  std::string blob;
  append_wire_string(blob, ed25519_key_type);
  append_wire_string(blob, point);
  return armour(container_of(blob, private_section(blob, seed, point, comment)));
}

std::string public_line_of(const Secret& private_key) {
  const Secret bytes = strip_armour(private_key);
  WireReader container(bytes.expose().substr(magic.size()));
  if (container.string() != no_cipher) throw Error("the private key is encrypted");
  container.string();  // The key derivation,
  container.string();  // and its options.
  if (container.u32() != 1) throw Error("the file does not hold exactly one key");
  const PublicKey key = public_key_from_blob(container.string());
  if (key.type != ed25519_key_type) throw Error("not an ed25519 key");

  WireReader section(container.string());
  section.u64();     // The check words,
  section.string();  // the type,
  section.string();  // the public half
  section.string();  // and the private one.
  return std::string(trim_end(key.to_openssh() + ' ' + flatten_to_one_line(section.text())));
}

}  // namespace tavrin::openssh
